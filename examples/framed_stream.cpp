// Compresses a binary PPM image into a framed file while reading it, a band of rows at a time,
// through zantro.hpp's Encoder; then decodes the middle strip alone and the whole file, and
// checks every pixel:
//   framed_stream image.ppm [level]
// Build: c++ -std=c++17 framed_stream.cpp -o framed_stream $(pkg-config --cflags --libs zantro)
#include <zantro/zantro.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::ifstream in(argc > 1 ? argv[1] : "", std::ios::binary);
  std::string magic;
  int width = -1, height = -1, maxval = 0;
  // The simplest P6 header: magic, width, height, 255, one whitespace byte; no comments.
  if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 ||
      in.get() == EOF || zantro_check_size(width, height) != ZANTRO_OK) {
    std::cerr << "usage: framed_stream image.ppm [level]  (P6, maxval 255, no comments)\n";
    return 1;
  }
  const int level = argc > 2 ? std::stoi(argv[2]) : 0;
  const size_t rowBytes = size_t{3} * static_cast<size_t>(width);
  try {
    zantro_options options = zantro::defaultOptions();
    options.threads = 4;
    std::vector<uint8_t> file;
    std::vector<uint8_t> pixels;
    zantro::Encoder encoder(width, height, level,
                            [&](const uint8_t* bytes, size_t size) {
                              file.insert(file.end(), bytes, bytes + size);
                            },
                            &options);
    std::vector<uint8_t> band(rowBytes * 64);
    for (int y = 0; y < height; y += 64) {
      const int rows = std::min(64, height - y);
      if (!in.read(reinterpret_cast<char*>(band.data()), std::streamsize(rowBytes * rows))) {
        std::cerr << "framed_stream: cannot read the pixels\n";
        return 1;
      }
      encoder.writeRows(band.data(), rows);
      pixels.insert(pixels.end(), band.begin(), band.begin() + std::ptrdiff_t(rowBytes * rows));
    }
    encoder.finish();

    const zantro_file_info info = zantro::readFileInfo(file);
    const int32_t middle = info.strips / 2 * info.strip_rows;
    const int32_t count = std::min(info.strip_rows, height - middle);
    std::vector<uint8_t> strip(rowBytes * size_t(count > 0 ? count : 0) + 1);
    if (count > 0) zantro::decodeRowRange(file, middle, count, strip.data(), rowBytes);
    const zantro::Image decoded = zantro::decode(file, &options);
    const bool same = decoded.rgb == pixels &&
                      std::equal(strip.begin(), strip.end() - 1,
                                 pixels.begin() + std::ptrdiff_t(rowBytes * size_t(middle)));
    std::printf("%dx%d, level %d: %d strips, %zu compressed bytes, round trip %s\n", width,
                height, level, info.strips, file.size(), same ? "exact" : "DIFFERS");
    return same ? 0 : 1;
  } catch (const zantro::Error& error) {
    std::cerr << "framed_stream: " << error.name() << ": " << error.what() << "\n";
    return 1;
  }
}
