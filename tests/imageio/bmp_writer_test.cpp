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

// An image whose every byte tells its row and position, held as PixelRows.
struct TestImage {
  TestImage(int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
      for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<uint8_t>(0x10 * (y + 1) + i + 1);
      }
      rows.push_back(row);
    }
    for (std::vector<uint8_t>& row : rows) {
      pointers.push_back(row.data());
    }
  }
  std::vector<std::vector<uint8_t>> rows;
  std::vector<const uint8_t*> pointers;
};

TEST(WriteBmp, TwoByTwoByteLayout) {
  TempDir dir;
  const std::string path = dir.file("two.bmp");
  const uint8_t top[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  const uint8_t bottom[] = {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6};
  const uint8_t* rows[] = {top, bottom};
  ASSERT_TRUE(writeBmp(path.c_str(), rows, 2, 2));
  // clang-format off
  const std::vector<uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // type, file size, reserved, offset
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,             // header size, width, height
      1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // planes, bits, compression, data size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // resolutions, colours
      0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0, 0,        // bottom row first
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,
  };
  // clang-format on
  EXPECT_EQ(readWholeFile(path), expected);
}

TEST(WriteBmp, PadsEachRowToFourBytes) {
  struct Case {
    int32_t width;
    int32_t height;
    size_t stride;
  };
  const Case cases[] = {{1, 3, 4},  {2, 3, 8},  {3, 3, 12}, {4, 3, 12},     {5, 3, 16},
                        {7, 1, 24}, {4, 0, 12}, {0, 2, 0},  {1000, 2, 3000}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " height " + std::to_string(c.height));
    const std::string path = dir.file("padded.bmp");
    const TestImage image(c.width, c.height);
    ASSERT_TRUE(writeBmp(path.c_str(), image.pointers.data(), c.width, c.height));
    const std::vector<uint8_t> bytes = readWholeFile(path);
    ASSERT_EQ(bytes.size(), 54 + c.height * c.stride);
    EXPECT_EQ(le32At(bytes, 2), bytes.size());
    EXPECT_EQ(le32At(bytes, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(le32At(bytes, 22), static_cast<uint32_t>(c.height));
    std::vector<uint8_t> pixels;
    for (int32_t y = c.height - 1; y >= 0; --y) {
      pixels.insert(pixels.end(), image.rows[y].begin(), image.rows[y].end());
      pixels.resize(pixels.size() + c.stride - image.rows[y].size(), 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()), pixels);
  }
}

TEST(WriteBmp, TruncatesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.file("again.bmp");
  const TestImage large(50, 50);
  ASSERT_TRUE(writeBmp(path.c_str(), large.pointers.data(), 50, 50));
  const TestImage small(1, 1);
  ASSERT_TRUE(writeBmp(path.c_str(), small.pointers.data(), 1, 1));
  EXPECT_EQ(readWholeFile(path).size(), 58u);
}

TEST(WriteBmp, ReportsFilesThatCannotBeWritten) {
  TempDir dir;
  const std::string missingDir = dir.file("no_such_dir/out.bmp");
  const TestImage tiny(2, 2);
  EXPECT_FALSE(writeBmp(missingDir.c_str(), tiny.pointers.data(), 2, 2));
  EXPECT_FALSE(std::filesystem::exists(missingDir));
  // The small image fails only at the flush; the large one already in a row write.
  EXPECT_FALSE(writeBmp("/dev/full", tiny.pointers.data(), 2, 2));
  EXPECT_FALSE(writeBmp("/dev/full", nullptr, 0, 0));
  const TestImage large(600, 100);
  EXPECT_FALSE(writeBmp("/dev/full", large.pointers.data(), 600, 100));
}

}  // namespace
}  // namespace zantro
