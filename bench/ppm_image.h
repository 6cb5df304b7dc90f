#pragma once
// The measuring programs' images: a PPM file read whole into tightly packed rows, named by its
// file name without folder or extension.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/ppm_reader.h"

namespace zantro::bench {

struct Image {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

inline bool load(const char* path, Image& image) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  PpmHeader header;
  bool ok = readPpmHeader(file, header) == PpmHeaderStatus::ok;
  if (ok) {
    image.width = header.width;
    image.height = header.height;
    image.rgb.resize(size_t(header.width) * size_t(header.height) * 3);
    ok = readPpmPixelRows(file, header.width, header.height, image.rgb.data(),
                          size_t(header.width) * 3) == image.rgb.size();
  }
  std::fclose(file);
  std::string name = path;
  name = name.substr(name.find_last_of('/') + 1);
  image.name = name.substr(0, name.find('.'));
  return ok;
}

}  // namespace zantro::bench
