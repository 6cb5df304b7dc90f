#pragma once
// Test-only helpers for the two in-memory pipelines: pipeline runs over plain vectors,
// synthetic images, and a builder for malformed compressed files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/pipeline/compress.h"
#include "codec/pipeline/decompress.h"
#include "codec/format/scrambler.h"
#include "entropy/codec_error.h"

namespace zantro::testing_support {

// Pixels as the library takes them: rows from the top, each pixel red, green, blue.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

struct CompressRun {
  CodecStatus status = CodecStatus::ok;
  CoderFault fault = nullptr;
  std::vector<uint8_t> file;
};

struct DecompressRun {
  CodecStatus status = CodecStatus::ok;
  CoderFault fault = nullptr;
  Image image;  // the header's size when the header is accepted
};

// A fault for a failure message; never null.
inline const char* faultText(CoderFault fault) { return fault != nullptr ? fault : "no fault"; }

// An image without columns has no pixels and comes with no rows, as the library hands it on.
inline CompressRun runCompress(const Image& image, int32_t level, int32_t threads = 1) {
  CompressRun run;
  PixelRows pixels;
  if (image.width > 0 && !viewPixelRows(pixels, const_cast<uint8_t*>(image.rgb.data()),
                                        3 * static_cast<size_t>(image.width), image.height)) {
    run.status = CodecStatus::noMemory;
    return run;
  }
  uint8_t* file = nullptr;
  size_t size = 0;
  run.status =
      compressPixels(pixels, image.width, image.height, level, file, size, run.fault, threads);
  if (file != nullptr) run.file.assign(file, file + size);
  releaseBlock(file);
  return run;
}

inline DecompressRun runDecompress(const std::vector<uint8_t>& file, int32_t threads = 1) {
  DecompressRun run;
  FileHeader header;
  run.status = readImageHeader(file.data(), file.size(), header);
  if (run.status != CodecStatus::ok) return run;
  Image& image = run.image;
  image.width = header.width;
  image.height = header.height;
  image.rgb.assign(3 * static_cast<size_t>(header.width) * static_cast<size_t>(header.height), 0);
  PixelRows pixels;
  if (header.width > 0 && !viewPixelRows(pixels, image.rgb.data(),
                                         3 * static_cast<size_t>(header.width), header.height)) {
    run.status = CodecStatus::noMemory;
    return run;
  }
  run.status = decompressPixels(file.data(), file.size(), header, pixels, run.fault, threads);
  return run;
}

// The compressed file of image at level, which must compress.
inline std::vector<uint8_t> compressed(const Image& image, int32_t level) {
  CompressRun run = runCompress(image, level);
  EXPECT_EQ(run.status, CodecStatus::ok) << faultText(run.fault);
  return std::move(run.file);
}

// Writes compressed files field by field, so that each malformed case is a few lines.
class CompressedFileBuilder {
 public:
  CompressedFileBuilder& header(int32_t level, int32_t height, int32_t width) {
    bytes_.push_back(scrambleByte(level));
    word(scrambleWord(height));
    return word(scrambleWord(width));
  }
  // A record whose length word says length (the payload's own size when negative).
  CompressedFileBuilder& record(const std::vector<uint8_t>& payload, int64_t length = -1) {
    word(scrambleWord(static_cast<int32_t>(length < 0 ? payload.size() : length)));
    for (uint8_t byte : payload) bytes_.push_back(scrambleByte(byte));
    return *this;
  }
  CompressedFileBuilder& raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  CompressedFileBuilder& word(int32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(uint32_t(value) >> (8 * i)));
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The file is turned away as damaged, with no coder fault.
inline void expectDamaged(const std::vector<uint8_t>& file, const std::string& what) {
  const DecompressRun run = runDecompress(file);
  EXPECT_EQ(run.status, CodecStatus::damaged) << what;
  EXPECT_EQ(run.fault, nullptr) << what;
}

// The file's alphabet field is outside the coder's range: the coder refuses it with its
// message, as a status the host process outlives.
inline void expectCoderRefusal(const std::vector<uint8_t>& file, const std::string& what) {
  const DecompressRun run = runDecompress(file);
  EXPECT_EQ(run.status, CodecStatus::coderError) << what;
  EXPECT_STREQ(run.fault, kFaultSymbolCount) << what;
}

// Offsets of the records of a well-formed compressed file, in file order.
inline std::vector<size_t> recordOffsets(const std::vector<uint8_t>& file) {
  std::vector<size_t> offsets;
  for (size_t at = 9; at + 4 <= file.size();) {
    offsets.push_back(at);
    at += 4 + static_cast<uint32_t>(scrambleWord(static_cast<int32_t>(littleEndian(file, at))));
  }
  return offsets;
}

// Synthetic images that reach different corners of the coder: one colour, white noise, a few
// colours and smooth gradients.
enum class Pattern { flat, noise, fewColours, gradient };

inline Image makeImage(int32_t width, int32_t height, Pattern pattern, uint32_t seed = 1) {
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  uint32_t state = seed;
  const uint8_t palette[4][3] = {{12, 200, 40}, {250, 250, 250}, {0, 0, 0}, {90, 17, 181}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        switch (pattern) {
          case Pattern::flat:
            pixel[c] = static_cast<uint8_t>(77 + 50 * c);
            break;
          case Pattern::noise:
            pixel[c] = static_cast<uint8_t>(state >> 24);
            break;
          case Pattern::fewColours:
            pixel[c] = palette[((x / 3) + (y / 2)) % 4][c];
            break;
          case Pattern::gradient:
            pixel[c] = static_cast<uint8_t>(x * (c + 1) + y * (3 - c));
            break;
        }
      }
    }
  }
  return image;
}

// One row of a round-trip table: an image size and its pattern, tried at every level.
struct Shape {
  const char* name;
  int32_t width;
  int32_t height;
  Pattern pattern;
};

// A (level, Shape) table's test name: the shape's name, then its level.
inline std::string levelAndShapeName(
    const testing::TestParamInfo<std::tuple<int32_t, Shape>>& info) {
  return std::string(std::get<1>(info.param).name) + "Level" +
         std::to_string(std::get<0>(info.param));
}

}  // namespace zantro::testing_support
