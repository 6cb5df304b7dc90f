#pragma once
// Test-only helpers for the two pipelines: scratch directories, PPM fixtures, a BMP reader,
// captured pipeline runs and a builder for malformed compressed files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/compress.h"
#include "codec/decompress.h"
#include "codec/scrambler.h"
#include "entropy/codec_error.h"

namespace zantro::testing_support {

namespace fs = std::filesystem;

// A directory under /tmp removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/zantro_pipeline_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Pixels as the PPM holds them: rows from the top, each pixel red, green, blue.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ppmBytes(const Image& image, int32_t maxval = 255) {
  const std::string header = "P6\n" + std::to_string(image.width) + " " +
                             std::to_string(image.height) + "\n" + std::to_string(maxval) + "\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
  return bytes;
}

inline void writePpm(const std::string& path, const Image& image, int32_t maxval = 255) {
  writeBytes(path, ppmBytes(image, maxval));
}

inline uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// Reads a 24-bit BMP back into PPM order; false when its headers are not what writeBmp makes.
inline bool readBmp(const std::string& path, Image& image) {
  const std::vector<uint8_t> bytes = readBytes(path);
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t dataOffset = littleEndian(bytes, 10);
  const int32_t width = static_cast<int32_t>(littleEndian(bytes, 18));
  const int32_t height = static_cast<int32_t>(littleEndian(bytes, 22));
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  if (dataOffset != 54 || littleEndian(bytes, 2) != bytes.size() ||
      bytes.size() != 54 + stride * static_cast<size_t>(height)) {
    return false;
  }
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = 54 + stride * static_cast<size_t>(height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      const size_t out = (static_cast<size_t>(y) * width + x) * 3;
      image.rgb[out] = bytes[row + 3 * x + 2];
      image.rgb[out + 1] = bytes[row + 3 * x + 1];
      image.rgb[out + 2] = bytes[row + 3 * x];
    }
  }
  return true;
}

struct PipelineRun {
  bool ok = false;
  std::string output;  // what the pipeline printed on standard output
  double ratio = -1.0;
};

inline PipelineRun runCompress(const std::string& in, const std::string& out, int32_t level) {
  PipelineRun run;
  ::testing::internal::CaptureStdout();
  run.ok = compressImage(in.c_str(), out.c_str(), run.ratio, level);
  run.output = ::testing::internal::GetCapturedStdout();
  return run;
}

inline PipelineRun runDecompress(const std::string& in, const std::string& out) {
  PipelineRun run;
  ::testing::internal::CaptureStdout();
  run.ok = decompressImage(in.c_str(), out.c_str());
  run.output = ::testing::internal::GetCapturedStdout();
  return run;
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
  void write(const std::string& path) const { writeBytes(path, bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

inline const char* const kDamagedLine = "Compressed file is damaged or truncated\n";

// Thrown by the coder's error routine while a damaged-file fixture runs, so that a file that
// reaches it fails its test instead of ending the test binary.
struct CoderStopped {};

// Base of the damaged-file suites: the coder's error throws, and expectDamaged checks that a
// file is turned away with the damaged-file line, a false result and no BMP.
class DamagedFileFixture : public testing::Test {
 protected:
  void SetUp() override {
    setCodecErrorHandler([](const char*) { throw CoderStopped{}; });
  }
  void TearDown() override { setCodecErrorHandler(nullptr); }

  void expectDamaged(const std::vector<uint8_t>& file, const std::string& what) {
    writeBytes(dir_.file("bad.zan"), file);
    fs::remove(dir_.file("out.bmp"));
    try {
      const PipelineRun run = runDecompress(dir_.file("bad.zan"), dir_.file("out.bmp"));
      EXPECT_FALSE(run.ok) << what;
      EXPECT_EQ(run.output, kDamagedLine) << what;
    } catch (const CoderStopped&) {
      ::testing::internal::GetCapturedStdout();
      ADD_FAILURE() << what << ": reached the coder's fatal error";
    }
    EXPECT_FALSE(fs::exists(dir_.file("out.bmp"))) << what;
  }

  ScratchDir dir_;
};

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

}  // namespace zantro::testing_support
