// Writes the seed corpora of the four fuzz targets, made by the encoder itself, into
// <directory>/<target>/: compressed files of small, empty and many-block images at each
// level, PPM files with header variants behind a level byte, sequence payloads and frame
// runs. Deterministic: the same build writes the same bytes.
//
//   fuzz_corpus_generator fuzz/corpus
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "codec/compress.h"
#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "entropy/sequence_coder.h"
#include "fuzz/temp_files.h"

namespace zantro::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t gState = 12345;
uint32_t nextRandom() {
  gState = gState * 1664525u + 1013904223u;
  return gState >> 8;
}

enum class Pattern { flat, noise, gradient, fewColours };

// Pixels in PPM order (red, green, blue), rows from the top.
Bytes makePixels(int32_t width, int32_t height, Pattern pattern) {
  Bytes rgb(size_t(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &rgb[(size_t(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) {
        switch (pattern) {
          case Pattern::flat:
            pixel[c] = static_cast<uint8_t>(60 + 70 * c);
            break;
          case Pattern::noise:
            pixel[c] = static_cast<uint8_t>(nextRandom());
            break;
          case Pattern::gradient:
            pixel[c] = static_cast<uint8_t>(x * (c + 1) + y * (3 - c));
            break;
          case Pattern::fewColours:
            pixel[c] = static_cast<uint8_t>((((x / 2) + y) % 5) * 50 + c * ((x + y) & 3));
            break;
        }
      }
    }
  }
  return rgb;
}

Bytes ppmFile(const std::string& header, const Bytes& rgb) {
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  return bytes;
}

std::string plainHeader(int32_t width, int32_t height) {
  return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

void save(const std::string& directory, const std::string& name, const Bytes& bytes) {
  writeWholeFile(directory + "/" + name, bytes.data(), bytes.size());
}

Bytes compressed(const Bytes& ppm, int32_t level) {
  const std::string in = scratchPath("seed.ppm");
  const std::string out = scratchPath("seed.zan");
  writeWholeFile(in, ppm.data(), ppm.size());
  double ratio = 0.0;
  Bytes file;
  if (!compressImage(in.c_str(), out.c_str(), ratio, level) || !readWholeFile(out, file)) {
    std::abort();
  }
  return file;
}

void decompressSeeds(const std::string& directory) {
  struct Seed {
    const char* name;
    int32_t width, height;
    Pattern pattern;
  };
  const Seed seeds[] = {
      {"empty", 0, 0, Pattern::flat},
      {"no_columns", 0, 5, Pattern::flat},
      {"no_rows", 6, 0, Pattern::flat},
      {"one_pixel", 1, 1, Pattern::noise},
      {"one_row", 9, 1, Pattern::gradient},
      {"one_column", 1, 9, Pattern::gradient},
      {"noise", 7, 5, Pattern::noise},
      {"gradient", 16, 16, Pattern::gradient},
      {"few_colours", 24, 8, Pattern::fewColours},
      // Two blocks of 65,536 symbols per plane.
      {"many_blocks", 300, 300, Pattern::flat},
  };
  for (const Seed& seed : seeds) {
    const Bytes ppm = ppmFile(plainHeader(seed.width, seed.height),
                              makePixels(seed.width, seed.height, seed.pattern));
    for (int32_t level = 0; level <= 2; ++level) {
      save(directory, std::string(seed.name) + "_l" + std::to_string(level),
           compressed(ppm, level));
    }
  }
}

void roundTripSeeds(const std::string& directory) {
  const Bytes small = makePixels(4, 3, Pattern::noise);
  struct Seed {
    const char* name;
    uint8_t level;
    Bytes file;
  };
  const Seed seeds[] = {
      {"one_line_header", 0, ppmFile("P6 4 3 255\n", small)},
      {"split_header", 1, ppmFile("P6\n4 3\n255\n", small)},
      {"comments", 2, ppmFile("P6\n4 3\n# a comment\n#\n255\n", small)},
      {"one_pixel", 1, ppmFile(plainHeader(1, 1), makePixels(1, 1, Pattern::noise))},
      {"empty", 2, ppmFile(plainHeader(0, 0), {})},
      {"no_columns", 0, ppmFile(plainHeader(0, 7), {})},
      {"low_maxval", 2, ppmFile("P6\n4 3\n1\n", small)},
      {"trailing_bytes", 1, ppmFile(plainHeader(2, 2), makePixels(3, 3, Pattern::noise))},
      {"gradient", 2, ppmFile(plainHeader(16, 8), makePixels(16, 8, Pattern::gradient))},
      {"few_colours", 1, ppmFile(plainHeader(12, 6), makePixels(12, 6, Pattern::fewColours))},
      // Short files: the missing samples read as 255.
      {"short", 1, ppmFile(plainHeader(8, 8), makePixels(3, 2, Pattern::noise))},
      {"short_large", 2, ppmFile(plainHeader(128, 128), makePixels(5, 5, Pattern::noise))},
      {"not_p6", 0, ppmFile("P3\n4 3\n255\n", small)},
      {"deep", 0, ppmFile("P6\n4 3\n65535\n", small)},
      {"negative", 0, ppmFile("P6 -4 3 255\n", small)},
  };
  for (const Seed& seed : seeds) {
    Bytes bytes{seed.level};
    bytes.insert(bytes.end(), seed.file.begin(), seed.file.end());
    save(directory, seed.name, bytes);
  }
}

Bytes payloadOf(const std::vector<int32_t>& values) {
  SequenceBuffer buffer;
  if (!encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer)) std::abort();
  return Bytes(buffer.data, buffer.data + buffer.length);
}

std::vector<int32_t> randomValues(size_t count, int32_t minimum, int32_t span) {
  std::vector<int32_t> values(count);
  for (int32_t& value : values) value = minimum + static_cast<int32_t>(nextRandom() % span);
  return values;
}

void sequenceSeeds(const std::string& directory) {
  save(directory, "empty", payloadOf({}));
  save(directory, "one", payloadOf({-7}));
  save(directory, "equal", payloadOf(std::vector<int32_t>(40, 3)));
  save(directory, "span2", payloadOf(randomValues(200, 0, 2)));
  save(directory, "span16", payloadOf(randomValues(200, -8, 16)));
  save(directory, "span17", payloadOf(randomValues(200, 100, 17)));
  save(directory, "span2048", payloadOf(randomValues(300, -1024, 2048)));
  save(directory, "near_limits", payloadOf({INT32_MAX - 3, INT32_MAX, INT32_MAX - 1}));
  // Three blocks of 65,536 symbols, mostly one value so that the payload stays small.
  std::vector<int32_t> longRun(2 * kSequenceBlockSymbols + 100, 1);
  for (size_t i = 0; i < longRun.size(); i += 4099) longRun[i] = 0;
  save(directory, "three_blocks", payloadOf(longRun));
}

// Settings (alphabet - 2 and symbols per block - 1, each 16-bit little-endian), then frames
// of blocks coded with one model, as the sequence coder codes them.
Bytes framesOf(uint32_t alphabet, uint32_t symbols, uint32_t blocks, uint32_t span) {
  Bytes bytes{static_cast<uint8_t>(alphabet - 2), static_cast<uint8_t>((alphabet - 2) >> 8),
              static_cast<uint8_t>(symbols - 1), static_cast<uint8_t>((symbols - 1) >> 8)};
  AdaptiveModel model;
  model.setSymbolCount(alphabet);
  constexpr uint32_t kCodeBuffer = 0x20000;
  ArithCodec codec(kCodeBuffer, nullptr);
  Bytes frame(kCodeBuffer + 8);
  for (uint32_t block = 0; block < blocks; ++block) {
    codec.startEncoder();
    for (uint32_t i = 0; i < symbols; ++i) codec.encode(nextRandom() % span, model);
    const uint32_t length = codec.writeBlock(frame.data(), 0);
    bytes.insert(bytes.end(), frame.begin(), frame.begin() + length);
  }
  return bytes;
}

void frameSeeds(const std::string& directory) {
  save(directory, "binary", framesOf(2, 100, 3, 2));
  save(directory, "sixteen", framesOf(16, 64, 2, 16));
  save(directory, "seventeen", framesOf(17, 64, 2, 17));
  save(directory, "wide", framesOf(300, 200, 2, 300));
  save(directory, "widest", framesOf(2048, 300, 1, 2048));
  save(directory, "skewed", framesOf(2048, 2000, 1, 3));
  save(directory, "full_block", framesOf(4, 65536, 1, 1));
  save(directory, "one_symbol", framesOf(5, 1, 1, 5));
}

}  // namespace
}  // namespace zantro::fuzz

int main(int argc, char** argv) {
  using namespace zantro::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_corpus_generator <corpus directory>\n");
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0755);
  struct Target {
    const char* name;
    void (*write)(const std::string&);
  };
  for (const Target& target :
       {Target{"decompress", decompressSeeds}, Target{"roundtrip", roundTripSeeds},
        Target{"sequence", sequenceSeeds}, Target{"frame", frameSeeds}}) {
    const std::string directory = root + "/" + target.name;
    mkdir(directory.c_str(), 0755);
    target.write(directory);
  }
  return 0;
}
