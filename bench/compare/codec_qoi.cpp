/*
 * Adapts the single-header QOI library to the common codec signatures; the macro makes the header
 * emit its function bodies here, so no other source file in the same program may define it.
 */
#define QOI_IMPLEMENTATION
#include <qoi.h>

#include <cstdlib>

#include "peer_codecs.h"

bool encodeQoi(const RgbImage& image, int, std::vector<uint8_t>& out, std::string& error) {
  qoi_desc desc{image.width, image.height, 3, QOI_SRGB};
  int length = 0;
  auto* bytes = static_cast<uint8_t*>(qoi_encode(image.pixels.data(), &desc, &length));
  if (!bytes) {
    error = "QOI: encoding failed";
    return false;
  }
  out.assign(bytes, bytes + length);
  // The library allocated this block with malloc, so it is released with free once copied.
  std::free(bytes);
  return true;
}

bool decodeQoi(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  qoi_desc desc{};
  // Asking for 3 channels drops any alpha.
  auto* pixels = static_cast<uint8_t*>(qoi_decode(in.data(), int(in.size()), &desc, 3));
  if (!pixels) {
    error = "QOI: decoding failed";
    return false;
  }
  image.width = desc.width;
  image.height = desc.height;
  image.pixels.assign(pixels, pixels + image.rawBytes());
  std::free(pixels);
  return true;
}
