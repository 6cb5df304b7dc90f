// Target 6: arbitrary bytes as a framed file. The first byte picks the mode: with its low bit
// set, the target first gives the bytes the framed signature and repairs every check it can
// (the header's, the index's, the trailer's, the metadata's, and each strip's from its own
// decoded pixels), so that the fuzzer reaches past the checksums into the layout and the
// strips. Then every call must agree: zantro_read_info_ex, zantro_read_file_info,
// zantro_decode_ex on one thread and on three (status, detail and pixels), zantro_decode_rows
// and zantro_decode_row_range, and none may touch memory outside its rows.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/framed/framed_layout.h"
#include "fuzz/fuzz_support.h"
#include "zantro/zantro.h"

namespace zantro::fuzz {
namespace {

// Small enough that each run takes well under a millisecond: a frame over 2^14 pixels
// exercises every path that a larger one does.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 14;
constexpr uint8_t kCanary = 0xCD;

using Bytes = std::vector<uint8_t>;

struct Decoded {
  zantro_status status;
  std::string detail;
  Bytes rgb;
};

Decoded decodeOn(const Bytes& file, const zantro_info& info, size_t padding, int32_t threads) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = kMaxFuzzPixels;
  options.threads = threads;
  const size_t rowBytes = size_t(info.width) * 3;
  const size_t stride = rowBytes + padding;
  const bool hasPixels = info.width > 0 && info.height > 0;
  Decoded out;
  out.rgb.assign(hasPixels ? stride * size_t(info.height) : 0, kCanary);
  const char* detail = nullptr;
  out.status = zantro_decode_ex(file.data(), file.size(), hasPixels ? out.rgb.data() : nullptr,
                                stride, &options, &detail);
  out.detail = detail != nullptr ? detail : "";
  for (int32_t y = 0; y < info.height && hasPixels; ++y) {
    for (size_t k = rowBytes; k < stride; ++k) check(out.rgb[stride * size_t(y) + k] == kCanary);
  }
  return out;
}

struct RowCheck {
  const Decoded* whole;
  size_t stride;
  size_t rowBytes;
  int32_t next = 0;
  bool same = true;
};

int checkRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  RowCheck& rows = *static_cast<RowCheck*>(user);
  check(first == rows.next && count > 0);
  for (int32_t y = 0; y < count; ++y) {
    rows.same = rows.same && std::memcmp(rgb + stride * size_t(y),
                                         rows.whole->rgb.data() + rows.stride * size_t(first + y),
                                         rows.rowBytes) == 0;
  }
  rows.next = first + count;
  return 0;
}

}  // namespace

int framedTarget(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Bytes file(data + 1, data + size);
  if ((data[0] & 1) != 0) repairFramedChecks(file);
  if (file.empty() || file[0] != kFramedSignature[0]) return 0;

  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = kMaxFuzzPixels;
  zantro_info info{};
  const zantro_status opened = zantro_read_info_ex(file.data(), file.size(), &options, &info);
  zantro_file_info told{};
  told.size = sizeof told;
  const zantro_status toldStatus =
      zantro_read_file_info(file.data(), file.size(), &options, &told, nullptr);
  if (opened != ZANTRO_OK) {
    check(opened == ZANTRO_ERROR_DAMAGED || opened == ZANTRO_ERROR_CHECKSUM ||
          opened == ZANTRO_ERROR_UNSUPPORTED_VERSION || opened == ZANTRO_ERROR_LIMIT_EXCEEDED);
    check(toldStatus == opened);
    uint8_t pixel[3] = {kCanary, kCanary, kCanary};
    check(zantro_decode_ex(file.data(), file.size(), pixel, 3, &options, nullptr) == opened);
    check(pixel[0] == kCanary && pixel[1] == kCanary && pixel[2] == kCanary);
    return 0;
  }
  check(uint64_t(info.width) * uint64_t(info.height) <= kMaxFuzzPixels);
  if (toldStatus == ZANTRO_OK) {
    check(told.form == ZANTRO_FORM_FRAMED && told.width == info.width &&
          told.height == info.height && told.strips >= 0 && told.strip_rows >= 1);
    for (size_t bytes : {told.metadata.icc_profile_size, told.metadata.exif_size,
                         told.metadata.xmp_size}) {
      check(bytes <= ZANTRO_MAX_METADATA_BYTES && bytes < file.size());
    }
  }

  const size_t padding = data[size - 1] % 4;
  const Decoded one = decodeOn(file, info, padding, 1);
  check(one.status == ZANTRO_OK || one.status == ZANTRO_ERROR_DAMAGED ||
        one.status == ZANTRO_ERROR_CHECKSUM || one.status == ZANTRO_ERROR_CODER);
  // A file whose metadata fails cannot decode.
  check(one.status != ZANTRO_OK || toldStatus == ZANTRO_OK);
  const Decoded three = decodeOn(file, info, padding, 3);
  check(three.status == one.status && three.detail == one.detail);
  if (one.status == ZANTRO_OK) check(three.rgb == one.rgb);

  RowCheck rows{&one, size_t(info.width) * 3 + padding, size_t(info.width) * 3};
  const zantro_status streamed =
      zantro_decode_rows(file.data(), file.size(), checkRows, &rows, &options, nullptr);
  check(streamed == one.status);
  if (one.status == ZANTRO_OK) {
    check(rows.same && (info.width == 0 || rows.next == info.height));
    // A band of rows from the middle: the same pixels, through the index alone.
    if (info.width > 0 && info.height > 0) {
      const int32_t first = info.height / 3;
      const int32_t count = std::min(info.height - first, 7);
      Bytes part(size_t(count) * rows.rowBytes);
      check(zantro_decode_row_range(file.data(), file.size(), first, count, part.data(),
                                    rows.rowBytes, &options, nullptr) == ZANTRO_OK);
      for (int32_t y = 0; y < count; ++y) {
        check(std::memcmp(part.data() + rows.rowBytes * size_t(y),
                          one.rgb.data() + rows.stride * size_t(first + y), rows.rowBytes) == 0);
      }
    }
  }
  return 0;
}

}  // namespace zantro::fuzz
