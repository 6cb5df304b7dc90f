// The PPM reader on any bytes: the header parser must end on every input with a status, and
// an accepted header's pixel rows must be read without touching memory outside the rows.
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imageio/ppm_reader.h"

namespace zantro::fuzz {

namespace {

// Rows larger than this are not read: the reader's bounds do not depend on the size.
constexpr int64_t kMaxPixelBytes = 1 << 20;
constexpr uint8_t kCanary = 0xA5;

}  // namespace

int ppmTarget(const uint8_t* data, size_t size) {
  // fmemopen refuses an empty buffer; an empty file is a stream that ends at once.
  static const uint8_t kNothing = 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(size != 0 ? data : &kNothing), size != 0 ? size : 1,
                        "rb");
  if (file == nullptr) return 0;
  if (size == 0) std::fgetc(file);
  PpmHeader header;
  const PpmHeaderStatus status = readPpmHeader(file, header);
  if (status == PpmHeaderStatus::ok && header.width > 0 && header.height > 0 &&
      header.width <= kMaxPixelBytes && header.height <= kMaxPixelBytes &&
      int64_t{header.width} * header.height * 3 <= kMaxPixelBytes) {
    const size_t rowBytes = static_cast<size_t>(header.width) * 3;
    const size_t stride = rowBytes + 1;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(header.height), kCanary);
    const uint64_t got =
        readPpmPixelRows(file, header.width, header.height, rows.data(), stride);
    check(got <= rowBytes * static_cast<size_t>(header.height) && got <= size);
    for (int32_t y = 0; y < header.height; ++y) check(rows[stride * y + rowBytes] == kCanary);
  }
  std::fclose(file);
  return 0;
}

}  // namespace zantro::fuzz
