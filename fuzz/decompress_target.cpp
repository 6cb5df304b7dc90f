// Target 1: arbitrary bytes as a compressed file, decompressed all the way to the BMP. The
// run must end either with a BMP of exactly the header's size or with no BMP at all. Headers
// of more than kMaxFuzzPixels pixels, rows or columns are skipped, so that each input runs in
// milliseconds.
#include <cstdio>
#include <vector>

#include "codec/decompress.h"
#include "codec/image_limits.h"
#include "codec/scrambler.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/temp_files.h"

namespace zantro::fuzz {

int decompressTarget(const uint8_t* data, size_t size) {
  constexpr size_t kHeaderBytes = 9;
  constexpr size_t kBmpHeaderBytes = 54;
  int32_t height = 0;
  int32_t width = 0;
  if (size >= kHeaderBytes) {
    height = scrambleWord(static_cast<int32_t>(readLittleEndian32(data + 1)));
    width = scrambleWord(static_cast<int32_t>(readLittleEndian32(data + 5)));
    if (imageSizeSupported(width, height) && fuzzImageTooLarge(width, height, kMaxFuzzPixels))
      return 0;
  }
  static const std::string input = scratchPath("input.zan");
  static const std::string output = scratchPath("output.bmp");
  writeWholeFile(input, data, size);
  std::remove(output.c_str());

  bool decoded = false;
  try {
    decoded = decompressImage(input.c_str(), output.c_str());
  } catch (const CodecAbort&) {
    decoded = false;  // an alphabet field outside 2..2048: the coder's own error
  }
  std::vector<uint8_t> bmp;
  const bool exists = readWholeFile(output, bmp);
  if (!decoded) {
    check(!exists);
    return 0;
  }
  check(exists && size >= kHeaderBytes && bmp.size() >= kBmpHeaderBytes);
  check(static_cast<int32_t>(readLittleEndian32(bmp.data() + 18)) == width);
  check(static_cast<int32_t>(readLittleEndian32(bmp.data() + 22)) == height);
  const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  check(bmp.size() == kBmpHeaderBytes + stride * size_t(height));
  return 0;
}

}  // namespace zantro::fuzz
