/*
 * Builds the images and compressed files the API tests work on, and wraps the public encoder and
 * decoder around them. An image starts in blankImage with the canary in every byte; the functions
 * that fill it write only rowBytes of each row, which leaves the padding for paddingUntouched to
 * check. Handmade files go the other way round: payload lays out plain bytes, FileWriter scrambles
 * them as it appends, and setFirstRecordLength patches a finished file using the same word mask.
 */
#include "api/api_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zantro_api_test {

namespace {

// The format's scrambling masks: the level byte and payload bytes through the byte mask,
// the header words and record length words through the word mask.
constexpr uint8_t kByteMask = 0xA7;
// The mask is applied before a word is split into bytes, so a stored 0 reads E1 96 3C 5A in the
// file.
constexpr uint32_t kWordMask = 0x5A3C96E1u;
// One level byte and two four-byte words, as FileWriter::header writes them; the first record's
// length word starts at this offset.
constexpr size_t kHeaderBytes = 9;

// Shifting makes the order independent of the host: 0x01020304 is appended as 04 03 02 01.
void appendLittleEndian(Bytes& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

Image blankImage(int32_t width, int32_t height, size_t padding) {
  Image image;
  image.width = width;
  image.height = height;
  image.stride = static_cast<size_t>(width) * 3 + padding;
  // A 4 x 3 image with padding 2 has stride 14 and 42 bytes. Without padding, a zero width or
  // height leaves bytes empty.
  image.bytes.assign(image.stride * static_cast<size_t>(height), kCanary);
  return image;
}

Image patternedImage(int32_t width, int32_t height, size_t padding, uint32_t seed) {
  Image image = blankImage(width, height, padding);
  uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same image on every platform. The
    // lowest byte is dropped because the low bits of such a generator repeat after a few steps,
    // which would make the choice below cyclic.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* pixel = image.row(y);
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      const uint32_t choice = next() % 4;
      // The first pixel of a row has no left neighbour, so a 0 there falls through to random
      // bytes.
      if (choice == 0 && x > 0) {
        std::memcpy(pixel, pixel - 3, 3);  // a run
      } else if (choice == 1) {
        for (int c = 0; c < 3; ++c)
          pixel[c] = static_cast<uint8_t>(40 * c + 17);  // a common colour
      } else {
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(next());
      }
    }
  }
  return image;
}

Image withPadding(const Image& image, size_t padding) {
  Image copy = blankImage(image.width, image.height, padding);
  // With no width and no padding the rows have no storage, and memcpy must not be given a null
  // pointer even for zero bytes.
  for (int32_t y = 0; image.width > 0 && y < image.height; ++y) {
    std::memcpy(copy.row(y), image.row(y), image.rowBytes());
  }
  return copy;
}

bool samePixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int32_t y = 0; a.width > 0 && y < a.height; ++y) {
    if (std::memcmp(a.row(y), b.row(y), a.rowBytes()) != 0) return false;
  }
  return true;
}

bool paddingUntouched(const Image& image) {
  for (int32_t y = 0; y < image.height; ++y) {
    for (size_t i = image.rowBytes(); i < image.stride; ++i) {
      if (image.row(y)[i] != kCanary) return false;
    }
  }
  return true;
}

Image sampleImage() {
  std::ifstream in(std::string(ZANTRO_SOURCE_DIR) + "/samples/astronaut.ppm", std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), {}};
  const std::string text(file.begin(), file.end());
  int width = 0;
  int height = 0;
  int maxval = 0;
  // Filled by %n, which sscanf leaves out of its count; hence 3 and not 4 below.
  int headerLength = 0;
  // The sample's header is the plain "P6\n512 512\n255\n"; one whitespace ends it.
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &headerLength) != 3 ||
      maxval != 255 || width <= 0 || height <= 0) {
    return Image{};
  }
  // For the header quoted above, %n gives 14 and the pixels start at byte 15.
  const size_t start = static_cast<size_t>(headerLength) + 1;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  if (file.size() < start + size) return Image{};
  Image image = blankImage(width, height, 0);
  std::memcpy(image.bytes.data(), file.data() + start, size);
  return image;
}

Bytes ppmFile(const Image& image) {
  const std::string header =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (int32_t y = 0; image.width > 0 && y < image.height; ++y) {
    bytes.insert(bytes.end(), image.row(y), image.row(y) + image.rowBytes());
  }
  return bytes;
}

Bytes encoded(const Image& image, int level) {
  uint8_t* out = nullptr;
  size_t size = 0;
  const zantro_status status =
      zantro_encode(image.pixels(), image.stride, image.width, image.height, level, &out, &size);
  // EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(status, ZANTRO_OK) << zantro_status_text(status);
  Bytes bytes(out, out + size);
  zantro_free(out);
  return bytes;
}

Bytes encodedWith(const Image& image, int level, const zantro_options& options) {
  uint8_t* out = nullptr;
  size_t size = 0;
  const zantro_status status = zantro_encode_ex(image.pixels(), image.stride, image.width,
                                                image.height, level, &options, &out, &size,
                                                nullptr);
  EXPECT_EQ(status, ZANTRO_OK) << zantro_status_text(status);
  Bytes bytes = status == ZANTRO_OK ? Bytes(out, out + size) : Bytes();
  zantro_free(out);
  return bytes;
}

// A file refused by zantro_read_info gives an empty image, but one refused by zantro_decode still
// gives an image of full size, so callers must look at status before the pixels.
Image decoded(const Bytes& file, size_t padding, zantro_status& status) {
  zantro_info info{};
  status = zantro_read_info(file.data(), file.size(), &info);
  if (status != ZANTRO_OK) return Image{};
  Image image = blankImage(info.width, info.height, padding);
  status = zantro_decode(file.data(), file.size(),
                         image.bytes.empty() ? nullptr : image.bytes.data(), image.stride);
  return image;
}

// Height goes before width, unlike the order in Image and the encoder's arguments. Nothing is
// range-checked: level -1 becomes 0xFF and is stored as 0x58.
FileWriter& FileWriter::header(int32_t level, int32_t height, int32_t width) {
  bytes_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(level) ^ kByteMask));
  word(static_cast<uint32_t>(height));
  word(static_cast<uint32_t>(width));
  return *this;
}

FileWriter& FileWriter::record(const Bytes& payload) {
  return record(static_cast<uint32_t>(payload.size()), payload);
}

FileWriter& FileWriter::record(uint32_t length, const Bytes& payload) {
  word(length);
  for (uint8_t byte : payload) bytes_.push_back(static_cast<uint8_t>(byte ^ kByteMask));
  return *this;
}

void FileWriter::word(uint32_t value) { appendLittleEndian(bytes_, value ^ kWordMask); }

// The result is unscrambled; FileWriter::record applies the byte mask. The three fields take 12
// bytes ahead of the frames.
Bytes payload(int32_t minimum, int32_t count, int32_t alphabet, const Bytes& frames) {
  Bytes bytes;
  for (int32_t field : {minimum, count, alphabet})
    appendLittleEndian(bytes, static_cast<uint32_t>(field));
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  return bytes;
}

void setFirstRecordLength(Bytes& file, uint32_t length) {
  const uint32_t word = length ^ kWordMask;
  // Replaces bytes 9 to 12 outright, so the old length does not matter; at() throws if the file is
  // shorter than 13 bytes.
  for (size_t i = 0; i < 4; ++i) file.at(kHeaderBytes + i) = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace zantro_api_test
