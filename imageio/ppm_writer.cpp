/*
 * Formats the header as text and hands the rows to stdio one by one, leaving out any padding
 * between them.
 */
#include "imageio/ppm_writer.h"

#include <cstdio>

namespace zantro {

bool writePpmHeader(FILE* file, int32_t width, int32_t height) {
  return std::fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
}

bool writePpmRows(FILE* file, const uint8_t* rgb, size_t stride, int32_t width, int32_t count) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  // An image without columns succeeds here without touching rgb.
  if (rowBytes == 0) return true;
  for (int32_t y = 0; y < count; ++y) {
    if (std::fwrite(rgb + stride * static_cast<size_t>(y), 1, rowBytes, file) != rowBytes) {
      return false;
    }
  }
  return true;
}

}  // namespace zantro
