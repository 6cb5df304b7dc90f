// The PNG reader on any bytes after a PNG signature: it must end on every input with a
// status, and an accepted image's rows must be decoded without touching memory outside them.
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_support.h"
#ifdef ZANTRO_WITH_PNG
#include "imageio/png_reader.h"
#endif

namespace zantro::fuzz {

#ifdef ZANTRO_WITH_PNG
namespace {

// Images larger than this are not decoded: the reader's bounds do not depend on the size.
constexpr int64_t kMaxPixelBytes = 1 << 20;
constexpr uint8_t kCanary = 0xA5;

}  // namespace

int pngTarget(const uint8_t* data, size_t size) {
  // fmemopen refuses an empty buffer; an empty file is a stream that ends at once.
  static const uint8_t kNothing = 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(size != 0 ? data : &kNothing), size != 0 ? size : 1,
                        "rb");
  if (file == nullptr) return 0;
  if (size == 0) std::fgetc(file);
  {
    PngReader reader;
    if (reader.start(file) == PngReadStatus::ok) {
      check(reader.width() > 0 && reader.height() > 0);
      if (int64_t{reader.width()} * reader.height() * 3 <= kMaxPixelBytes) {
        const size_t rowBytes = static_cast<size_t>(reader.width()) * 3;
        const size_t stride = rowBytes + 1;
        std::vector<uint8_t> rows(stride * static_cast<size_t>(reader.height()), kCanary);
        reader.readRows(rows.data(), stride);
        for (int32_t y = 0; y < reader.height(); ++y) {
          check(rows[stride * static_cast<size_t>(y) + rowBytes] == kCanary);
        }
      }
    }
  }
  std::fclose(file);
  return 0;
}
#else
// A build without libpng has no PNG reader to fuzz.
int pngTarget(const uint8_t*, size_t) { return 0; }
#endif

}  // namespace zantro::fuzz
