// Target 1: arbitrary bytes as a compressed file, through the public API as an integrator
// calls it: zantro_read_info first, then rows allocated for the size it gives, then
// zantro_decode into them. The header fields must be the ones the bytes hold; the decode
// either fills the rows or fails with a status the input explains (the coder's refusal of
// an alphabet among them), and never writes into the rows' padding or past the last row.
// zantro_decode_rows then decodes the same bytes to the same status, handing its sink each
// row once, in order, with the rows' pixels when the decode succeeds.
#include <cstring>
#include <memory>

#include "codec/format/file_format.h"
#include "codec/framed/framed_layout.h"
#include "codec/format/scrambler.h"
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

// What zantro_decode_rows hands on, checked against zantro_decode_ex's rows as it comes.
struct RowCheck {
  const uint8_t* rgb;  // zantro_decode_ex's rows, stride bytes apart
  size_t stride;
  size_t rowBytes;
  int32_t height;
  int32_t next = 0;       // the row the next band must start at
  bool samePixels = true;
};

int checkRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  RowCheck& rows = *static_cast<RowCheck*>(user);
  check(first == rows.next && count > 0 && count <= rows.height - first);
  check(stride >= rows.rowBytes);
  for (int32_t y = 0; y < count; ++y) {
    rows.samePixels = rows.samePixels && std::memcmp(rgb + stride * size_t(y),
                                                     rows.rgb + rows.stride * size_t(first + y),
                                                     rows.rowBytes) == 0;
  }
  rows.next = first + count;
  return 0;
}

}  // namespace

int decompressTarget(const uint8_t* data, size_t size) {
  // Framed files have their own target, whose properties differ (their header is not the
  // classic one).
  if (looksFramed(data, size)) return 0;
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
  check(info.height == scrambleWord(static_cast<int32_t>(readLe32(data + 1))));
  check(info.width == scrambleWord(static_cast<int32_t>(readLe32(data + 5))));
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

  RowCheck rows{rgb.get(), stride, rowBytes, info.width > 0 ? info.height : 0};
  check(zantro_decode_rows(data, size, checkRows, &rows, &options, nullptr) == status);
  if (status == ZANTRO_OK) check(rows.next == rows.height && rows.samePixels);
  return 0;
}

}  // namespace zantro::fuzz
