#include "imageio/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zantro {
namespace {

std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32At(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Red, green, blue pixels whose every byte tells its row and position, in rows stride bytes
// apart; the bytes between a row's end and the next row are filler the writer must skip.
struct TestImage {
  static constexpr uint8_t kFiller = 0xEE;

  TestImage(int32_t width, int32_t height, size_t slack = 0)
      : height(height),
        rowBytes(static_cast<size_t>(width) * 3),
        stride(rowBytes + slack),
        bytes(stride * static_cast<size_t>(height), kFiller) {
    for (int32_t y = 0; y < height; ++y) {
      for (size_t i = 0; i < rowBytes; ++i) {
        bytes[y * stride + i] = static_cast<uint8_t>(0x10 * (y + 1) + i + 1);
      }
    }
  }

  // The BMP's pixel data: rows from the bottom, each pixel blue, green, red, each row padded
  // with zeros to a multiple of 4.
  std::vector<uint8_t> bmpPixels() const {
    std::vector<uint8_t> pixels;
    for (int32_t y = height - 1; y >= 0; --y) {
      const uint8_t* row = bytes.data() + y * stride;
      for (size_t i = 0; i < rowBytes; i += 3) {
        pixels.insert(pixels.end(), {row[i + 2], row[i + 1], row[i]});
      }
      pixels.resize(pixels.size() + (4 - rowBytes % 4) % 4, 0);
    }
    return pixels;
  }

  const uint8_t* data() const { return bytes.data(); }

  int32_t height;
  size_t rowBytes;
  size_t stride;
  std::vector<uint8_t> bytes;
};

TEST(WriteBmp, TwoByTwoByteLayout) {
  TempDir dir;
  const std::string path = dir.file("two.bmp");
  // Two rows of two red, green, blue pixels, 7 bytes apart.
  const uint8_t rgb[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE,
                         0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6};
  ASSERT_TRUE(writeBmp(path.c_str(), rgb, 7, 2, 2));
  // clang-format off
  const std::vector<uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // type, file size, reserved, offset
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,             // header size, width, height
      1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // planes, bits, compression, data size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // resolutions, colours
      0xa3, 0xa2, 0xa1, 0xa6, 0xa5, 0xa4, 0, 0,        // bottom row first, blue green red
      0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0,
  };
  // clang-format on
  EXPECT_EQ(readWholeFile(path), expected);
}

TEST(WriteBmp, PadsEachRowToFourBytesAndHonoursTheStride) {
  struct Case {
    int32_t width;
    int32_t height;
    size_t slack;    // bytes between one input row's end and the next row
    size_t fileRow;  // bytes of a row in the file, padding included
  };
  const Case cases[] = {{1, 3, 0, 4},      {2, 3, 0, 8},  {3, 3, 0, 12},  {4, 3, 0, 12},
                        {5, 3, 0, 16},     {7, 1, 0, 24}, {4, 0, 0, 12},  {0, 2, 0, 0},
                        {1, 3, 5, 4},      {3, 2, 1, 12}, {5, 4, 64, 16}, {1000, 2, 0, 3000},
                        {1000, 2, 9, 3000}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " height " + std::to_string(c.height) +
                 " slack " + std::to_string(c.slack));
    const std::string path = dir.file("padded.bmp");
    const TestImage image(c.width, c.height, c.slack);
    ASSERT_TRUE(writeBmp(path.c_str(), image.data(), image.stride, c.width, c.height));
    const std::vector<uint8_t> bytes = readWholeFile(path);
    ASSERT_EQ(bytes.size(), 54 + c.height * c.fileRow);
    EXPECT_EQ(le32At(bytes, 2), bytes.size());
    EXPECT_EQ(le32At(bytes, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(le32At(bytes, 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()), image.bmpPixels());
  }
}

TEST(WriteBmp, TruncatesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.file("again.bmp");
  const TestImage large(50, 50);
  ASSERT_TRUE(writeBmp(path.c_str(), large.data(), large.stride, 50, 50));
  const TestImage small(1, 1);
  ASSERT_TRUE(writeBmp(path.c_str(), small.data(), small.stride, 1, 1));
  EXPECT_EQ(readWholeFile(path).size(), 58u);
}

TEST(WriteBmp, ReportsFilesThatCannotBeWritten) {
  TempDir dir;
  const std::string missingDir = dir.file("no_such_dir/out.bmp");
  const TestImage tiny(2, 2);
  EXPECT_FALSE(writeBmp(missingDir.c_str(), tiny.data(), tiny.stride, 2, 2));
  EXPECT_FALSE(std::filesystem::exists(missingDir));
  // The small image fails only at the flush; the large one already in a row write.
  EXPECT_FALSE(writeBmp("/dev/full", tiny.data(), tiny.stride, 2, 2));
  EXPECT_FALSE(writeBmp("/dev/full", nullptr, 0, 0, 0));
  const TestImage large(600, 100);
  EXPECT_FALSE(writeBmp("/dev/full", large.data(), large.stride, 600, 100));
}

TEST(WriteBmp, RefusesNegativeDimensionsWithoutCreatingTheFile) {
  TempDir dir;
  const std::string path = dir.file("negative.bmp");
  const TestImage tiny(2, 2);
  EXPECT_FALSE(writeBmp(path.c_str(), tiny.data(), tiny.stride, -1, 2));
  EXPECT_FALSE(writeBmp(path.c_str(), tiny.data(), tiny.stride, 2, -1));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zantro
