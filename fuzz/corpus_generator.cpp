// Writes the seed corpora of the fuzz targets, made by the encoder itself, into
// <directory>/<target>/: compressed files of small, empty and many-block images at each
// level, round-trip images (settings bytes, then pixels), sequence payloads, frame runs,
// framed files, the push decoder's pieces and dense strips.
// Deterministic: the same build writes the same bytes.
//
//   fuzz_corpus_generator fuzz/corpus
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "entropy/sequence_coder.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reference_coder.h"
#include "zantro/zantro.h"

namespace zantro::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// Restarted for each target, so that the seeds of one never shift with another's.
constexpr uint32_t kRandomStart = 12345;
uint32_t gState = kRandomStart;
uint32_t nextRandom() {
  gState = gState * 1664525u + 1013904223u;
  return gState >> 8;
}

enum class Pattern { flat, noise, gradient, fewColours };

// Pixels red, green, blue, in tightly packed rows from the top.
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

void save(const std::string& directory, const std::string& name, const Bytes& bytes) {
  const std::string path = directory + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr ||
      (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

Bytes compressed(const Bytes& rgb, int32_t width, int32_t height, int level) {
  uint8_t* out = nullptr;
  size_t size = 0;
  if (zantro_encode(rgb.empty() ? nullptr : rgb.data(), size_t(width) * 3, width, height, level,
                    &out, &size) != ZANTRO_OK) {
    std::abort();
  }
  Bytes file(out, out + size);
  zantro_free(out);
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
    const Bytes rgb = makePixels(seed.width, seed.height, seed.pattern);
    for (int level = 0; level <= 2; ++level) {
      save(directory, std::string(seed.name) + "_l" + std::to_string(level),
           compressed(rgb, seed.width, seed.height, level));
    }
  }
}

// The round-trip target's input: level, width, height and row padding, one byte each, then
// pixel bytes that the target repeats to fill the rows.
void roundTripSeeds(const std::string& directory) {
  struct Seed {
    const char* name;
    uint8_t level, width, height, padding;
    Pattern pattern;
    // Pixels given; fewer than the image needs are repeated.
    int32_t givenWidth, givenHeight;
  };
  const Seed seeds[] = {
      {"empty", 2, 0, 0, 0, Pattern::flat, 0, 0},
      {"no_columns", 0, 0, 7, 3, Pattern::flat, 0, 0},
      {"no_rows", 1, 6, 0, 3, Pattern::flat, 0, 0},
      {"one_pixel", 1, 1, 1, 0, Pattern::noise, 1, 1},
      {"one_row", 0, 9, 1, 1, Pattern::gradient, 9, 1},
      {"one_column", 2, 1, 9, 2, Pattern::gradient, 1, 9},
      {"noise", 0, 7, 5, 3, Pattern::noise, 7, 5},
      {"gradient", 2, 16, 8, 0, Pattern::gradient, 16, 8},
      {"few_colours", 1, 12, 6, 5, Pattern::fewColours, 12, 6},
      {"repeated", 1, 128, 128, 7, Pattern::noise, 5, 1},
      {"widest", 2, 255, 64, 1, Pattern::fewColours, 40, 3},
      {"tallest", 0, 3, 255, 4, Pattern::gradient, 3, 20},
  };
  for (const Seed& seed : seeds) {
    Bytes bytes{seed.level, seed.width, seed.height, seed.padding};
    const Bytes pixels = makePixels(seed.givenWidth, seed.givenHeight, seed.pattern);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    save(directory, seed.name, bytes);
  }
}

Bytes payloadOf(const std::vector<int32_t>& values) {
  SequenceBuffer buffer;
  CoderFault fault = nullptr;
  if (encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer, fault) !=
      SequenceStatus::ok) {
    std::abort();
  }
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
  // Alphabet fields just past the coder's range, which it must refuse as a fault.
  for (const auto& [name, alphabet] : {std::pair<const char*, uint32_t>{"alphabet_1", 1},
                                       {"alphabet_2049", kMaxModelSymbols + 1}}) {
    Bytes payload = payloadOf(randomValues(20, 0, 2));
    for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<uint8_t>(alphabet >> (8 * i));
    save(directory, name, payload);
  }
}

// Settings (alphabet - 2 and symbols per block - 1, each 16-bit little-endian), then frames
// of blocks coded with one model, as the sequence coder codes them.
Bytes framesOf(uint32_t alphabet, uint32_t symbols, uint32_t blocks, uint32_t span) {
  Bytes bytes{static_cast<uint8_t>(alphabet - 2), static_cast<uint8_t>((alphabet - 2) >> 8),
              static_cast<uint8_t>(symbols - 1), static_cast<uint8_t>((symbols - 1) >> 8)};
  AdaptiveModel model;
  if (model.setSymbolCount(alphabet) != nullptr) std::abort();
  constexpr uint32_t kCodeBuffer = 0x20000;
  ArithCodec codec(kCodeBuffer);
  Bytes frame(kCodeBuffer + 8);
  for (uint32_t block = 0; block < blocks; ++block) {
    if (!codec.startEncoder()) std::abort();
    for (uint32_t i = 0; i < symbols; ++i) encodeOne(codec, nextRandom() % span, model);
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


// The framed target's inputs: a mode byte (1: the target repairs the checks, 0: it does not),
// then a framed file.
void framedSeeds(const std::string& directory) {
  struct Seed {
    const char* name;
    int32_t width;
    int32_t height;
    Pattern pattern;
    int32_t stripRows;
    bool metadata;
    bool dense = false;
  };
  const Bytes icc(24, 0x3C);
  const Bytes xmp = {'<', 'x', '/', '>'};
  const zantro_metadata metadata{icc.data(), icc.size(), nullptr, 0, xmp.data(), xmp.size()};
  for (const Seed& seed : {Seed{"strips", 8, 13, Pattern::gradient, 5, true},
                           Seed{"one_strip", 6, 4, Pattern::fewColours, 0, false},
                           Seed{"row_strips", 12, 9, Pattern::noise, 1, false},
                           Seed{"no_columns", 0, 5, Pattern::flat, 2, false},
                           Seed{"no_rows", 7, 0, Pattern::flat, 0, true},
                           Seed{"dense_strips", 9, 11, Pattern::gradient, 4, true, true},
                           Seed{"dense_few", 10, 6, Pattern::fewColours, 3, false, true}}) {
    for (int level = 0; level <= 2; ++level) {
      if (seed.dense && level != 0) continue;  // dense strips are of level 0 alone
      const Bytes rgb = makePixels(seed.width, seed.height, seed.pattern);
      zantro_options options = ZANTRO_OPTIONS_INIT;
      options.form = ZANTRO_FORM_FRAMED;
      options.strip_rows = seed.stripRows;
      options.metadata = seed.metadata ? &metadata : nullptr;
      options.strip_coding = seed.dense ? ZANTRO_CODING_DENSE : ZANTRO_CODING_CLASSIC;
      uint8_t* out = nullptr;
      size_t size = 0;
      if (zantro_encode_ex(rgb.empty() ? nullptr : rgb.data(), size_t(seed.width) * 3,
                           seed.width, seed.height, level, &options, &out, &size,
                           nullptr) != ZANTRO_OK) {
        std::fprintf(stderr, "cannot encode the framed seed %s\n", seed.name);
        std::exit(1);
      }
      for (uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
        if (mode == 0 && level != 0) continue;
        Bytes input(1, mode);
        input.insert(input.end(), out, out + size);
        save(directory, std::string(seed.name) + "_l" + std::to_string(level) +
                            (mode == 0 ? "_raw" : ""),
             input);
      }
      zantro_free(out);
    }
  }
}

// The push target's inputs: a mode byte (its low bit repairs a framed file's checks, its top
// bit asks for three threads, the bits between seed the pieces' sizes), then a file of either
// form.
void pushSeeds(const std::string& directory) {
  struct Seed {
    const char* name;
    int32_t width;
    int32_t height;
    Pattern pattern;
    int32_t stripRows;  // 0 for a classic file
    bool dense = false;
  };
  for (const Seed& seed : {Seed{"classic", 9, 7, Pattern::gradient, 0},
                           Seed{"classic_few", 20, 6, Pattern::fewColours, 0},
                           Seed{"classic_no_rows", 5, 0, Pattern::flat, 0},
                           Seed{"strips", 8, 13, Pattern::noise, 4},
                           Seed{"row_strips", 6, 5, Pattern::gradient, 1},
                           Seed{"dense_strips", 8, 13, Pattern::gradient, 4, true},
                           Seed{"dense_few", 10, 6, Pattern::fewColours, 2, true}}) {
    for (int level = 0; level <= 2; ++level) {
      if (seed.dense && level != 0) continue;  // dense strips are of level 0 alone
      const Bytes rgb = makePixels(seed.width, seed.height, seed.pattern);
      zantro_options options = ZANTRO_OPTIONS_INIT;
      options.form = seed.stripRows > 0 ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
      options.strip_rows = seed.stripRows;
      options.strip_coding = seed.dense ? ZANTRO_CODING_DENSE : ZANTRO_CODING_CLASSIC;
      uint8_t* out = nullptr;
      size_t size = 0;
      if (zantro_encode_ex(rgb.empty() ? nullptr : rgb.data(), size_t(seed.width) * 3,
                           seed.width, seed.height, level, &options, &out, &size,
                           nullptr) != ZANTRO_OK) {
        std::fprintf(stderr, "cannot encode the push seed %s\n", seed.name);
        std::exit(1);
      }
      const uint8_t mode = static_cast<uint8_t>(0x01 | (level << 1) | (level == 2 ? 0x80 : 0));
      Bytes input(1, mode);
      input.insert(input.end(), out, out + size);
      save(directory, std::string(seed.name) + "_l" + std::to_string(level), input);
      zantro_free(out);
    }
  }
}

// The dense target's inputs: a mode byte (0: a dense strip follows, 1: pixels follow), the
// strip's width and height less one, then the strip's bytes or the pixels.
void denseSeeds(const std::string& directory) {
  struct Seed {
    const char* name;
    int32_t width;
    int32_t height;
    Pattern pattern;
  };
  for (const Seed& seed : {Seed{"gradient", 20, 12, Pattern::gradient},
                           Seed{"noise", 9, 7, Pattern::noise},
                           Seed{"few_colours", 16, 16, Pattern::fewColours},
                           Seed{"flat", 5, 3, Pattern::flat},
                           Seed{"one_pixel", 1, 1, Pattern::noise}}) {
    const Bytes rgb = makePixels(seed.width, seed.height, seed.pattern);
    const Bytes size{static_cast<uint8_t>(seed.width - 1), static_cast<uint8_t>(seed.height - 1)};
    zantro_options options = ZANTRO_OPTIONS_INIT;
    options.form = ZANTRO_FORM_FRAMED;
    options.strip_coding = ZANTRO_CODING_DENSE;
    uint8_t* out = nullptr;
    size_t fileSize = 0;
    if (zantro_encode_ex(rgb.data(), size_t(seed.width) * 3, seed.width, seed.height, 0, &options,
                         &out, &fileSize, nullptr) != ZANTRO_OK) {
      std::fprintf(stderr, "cannot encode the dense seed %s\n", seed.name);
      std::exit(1);
    }
    // The one strip's bytes lie between its number and its check, at the index's offset.
    const size_t index = size_t(readLe64(out + fileSize - 16));
    const size_t chunk = size_t(readLe64(out + index + 12));
    const uint32_t length = readLe32(out + chunk);
    Bytes strip{0};
    strip.insert(strip.end(), size.begin(), size.end());
    strip.insert(strip.end(), out + chunk + 12, out + chunk + 8 + length);
    save(directory, std::string(seed.name) + "_strip", strip);
    zantro_free(out);
    Bytes pixels{1};
    pixels.insert(pixels.end(), size.begin(), size.end());
    pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    save(directory, std::string(seed.name) + "_pixels", pixels);
  }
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
        Target{"sequence", sequenceSeeds}, Target{"frame", frameSeeds},
        Target{"framed", framedSeeds}, Target{"push", pushSeeds},
        Target{"dense", denseSeeds}}) {
    const std::string directory = root + "/" + target.name;
    mkdir(directory.c_str(), 0755);
    gState = kRandomStart;
    target.write(directory);
  }
  return 0;
}
