// Target 1: arbitrary bytes as a compressed file, through the public API as an integrator
// calls it: zantro_read_info first, then rows allocated for the size it gives, then
// zantro_decode into them. The header fields must be the ones the bytes hold; the decode
// either fills the rows or fails with a status the input explains (the coder's refusal of
// an alphabet among them), and never writes into the rows' padding or past the last row.
#include <cstring>
#include <memory>

#include "codec/file_format.h"
#include "codec/scrambler.h"
#include "entropy/codec_error.h"
#include "fuzz/fuzz_support.h"
#include "zantro/zantro.h"

namespace zantro::fuzz {

namespace {

// The caller's limit: larger headers are refused with ZANTRO_ERROR_LIMIT_EXCEEDED. At 2^20
// pixels the rows take 3 MiB and a decode of the largest image about a fifth of a second
// under the sanitizers, far inside the fuzzer's memory and time limits.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 20;
constexpr uint8_t kCanary = 0xCD;

}  // namespace

int decompressTarget(const uint8_t* data, size_t size) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = kMaxFuzzPixels;
  zantro_info info{};
  const zantro_status infoStatus = zantro_read_info_ex(data, size, &options, &info);
  if (infoStatus != ZANTRO_OK) {
    check(infoStatus == ZANTRO_ERROR_DAMAGED || infoStatus == ZANTRO_ERROR_LIMIT_EXCEEDED);
    // The decoder reads the same header and refuses it alike, before touching any pixel.
    uint8_t pixel[3] = {kCanary, kCanary, kCanary};
    check(zantro_decode_ex(data, size, pixel, sizeof pixel, &options, nullptr) == infoStatus);
    check(pixel[0] == kCanary && pixel[1] == kCanary && pixel[2] == kCanary);
    return 0;
  }
  check(size >= kFileHeaderBytes);
  check(info.level == scrambleByte(data[0]) && info.level <= kMaxLevel);
  check(info.height == scrambleWord(static_cast<int32_t>(readLittleEndian32(data + 1))));
  check(info.width == scrambleWord(static_cast<int32_t>(readLittleEndian32(data + 5))));
  check(uint64_t(info.width) * uint64_t(info.height) <= kMaxFuzzPixels);

  // Rows of exactly the image's size, each with a padding of 0..3 bytes that the input's
  // last byte picks, so that any write past a row or past the last one is caught.
  const bool hasPixels = info.width > 0 && info.height > 0;
  const size_t padding = hasPixels ? data[size - 1] % 4 : 0;
  const size_t rowBytes = size_t(info.width) * 3;
  const size_t stride = rowBytes + padding;
  const size_t total = hasPixels ? stride * size_t(info.height) : 0;
  std::unique_ptr<uint8_t[]> rgb(total != 0 ? new uint8_t[total] : nullptr);
  if (total != 0) std::memset(rgb.get(), kCanary, total);

  const char* detail = nullptr;
  const zantro_status status = zantro_decode_ex(data, size, rgb.get(), stride, &options, &detail);
  check(status == ZANTRO_OK || status == ZANTRO_ERROR_DAMAGED || status == ZANTRO_ERROR_CODER);
  check((status == ZANTRO_OK) == (detail == nullptr));
  // Damaged data reaches the coder only as an alphabet outside 2..2048; any other fault of
  // the coder is misuse by the library.
  if (status == ZANTRO_ERROR_CODER) check(std::strcmp(detail, kFaultSymbolCount) == 0);
  for (size_t row = 0; hasPixels && padding != 0 && row < size_t(info.height); ++row) {
    for (size_t i = rowBytes; i < stride; ++i) check(rgb[row * stride + i] == kCanary);
  }
  return 0;
}

}  // namespace zantro::fuzz
