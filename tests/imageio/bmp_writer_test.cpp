#include "imageio/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "imageio/file_handle.h"

namespace zantro {
namespace {

// Everything the stream holds, from its start.
std::vector<uint8_t> contentOf(FILE* file) {
  EXPECT_EQ(std::fflush(file), 0);
  std::rewind(file);
  std::vector<uint8_t> bytes;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    bytes.push_back(static_cast<uint8_t>(c));
  }
  return bytes;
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
      : width(width),
        height(height),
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

  int32_t width;
  int32_t height;
  size_t rowBytes;
  size_t stride;
  std::vector<uint8_t> bytes;
};

TEST(WriteBmp, TwoByTwoByteLayout) {
  FileHandle file(std::tmpfile());
  ASSERT_TRUE(file);
  // Two rows of two red, green, blue pixels, 7 bytes apart.
  const uint8_t rgb[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE,
                         0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6};
  ASSERT_TRUE(writeBmp(file.get(), rgb, 7, 2, 2));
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
  EXPECT_EQ(contentOf(file.get()), expected);
}

TEST(WriteBmp, PadsEachRowToFourBytesAndHonoursTheStride) {
  struct Case {
    int32_t width;
    int32_t height;
    size_t slack;    // bytes between one input row's end and the next row
    size_t fileRow;  // bytes of a row in the file, padding included
  };
  // The last two fill several of the writer's chunks of rows, the last one partly, and
  // have a row longer than a chunk.
  const Case cases[] = {{1, 3, 0, 4},       {2, 3, 0, 8},      {3, 3, 0, 12},
                        {4, 3, 0, 12},      {5, 3, 0, 16},     {7, 1, 0, 24},
                        {4, 0, 0, 12},      {0, 2, 0, 0},      {1, 3, 5, 4},
                        {3, 2, 1, 12},      {5, 4, 64, 16},    {1000, 2, 0, 3000},
                        {1000, 2, 9, 3000}, {5, 20001, 3, 16}, {100001, 2, 2, 300004}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " height " + std::to_string(c.height) +
                 " slack " + std::to_string(c.slack));
    FileHandle file(std::tmpfile());
    ASSERT_TRUE(file);
    const TestImage image(c.width, c.height, c.slack);
    ASSERT_TRUE(writeBmp(file.get(), image.data(), image.stride, c.width, c.height));
    const std::vector<uint8_t> bytes = contentOf(file.get());
    ASSERT_EQ(bytes.size(), 54 + c.height * c.fileRow);
    EXPECT_EQ(le32At(bytes, 2), bytes.size());
    EXPECT_EQ(le32At(bytes, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(le32At(bytes, 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()), image.bmpPixels());
  }
}

// Bands of rows in any order, such as a decoder's top band first, make the file of the whole
// image at once, also where the BMP starts past the beginning of the stream.
TEST(BmpWriter, BandsInAnyOrderMakeTheWholeImagesFile) {
  const TestImage image(5, 7, 3);
  FileHandle reference(std::tmpfile());
  ASSERT_TRUE(reference);
  ASSERT_EQ(std::fputs("pre", reference.get()), 1);
  ASSERT_TRUE(writeBmp(reference.get(), image.data(), image.stride, 5, 7));
  const std::vector<uint8_t> whole = contentOf(reference.get());

  struct Order {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> bands;  // first row, rows
  };
  const Order orders[] = {
      {"top band first", {{0, 3}, {3, 3}, {6, 1}}},
      {"a row at a time", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
      {"scrambled", {{4, 3}, {0, 2}, {2, 2}}},
      {"bottom band first", {{5, 2}, {0, 5}}},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    FileHandle file(std::tmpfile());
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fputs("pre", file.get()), 1);
    BmpWriter writer;
    ASSERT_TRUE(writer.start(file.get(), 5, 7));
    for (const auto& [first, count] : order.bands) {
      ASSERT_TRUE(writer.writeRows(image.data() + image.stride * first, image.stride, first, count));
    }
    EXPECT_EQ(contentOf(file.get()), whole);
  }
}

// The caller owns the stream: the image goes at its position and the stream stays open.
TEST(WriteBmp, WritesAtTheStreamPositionAndLeavesItOpen) {
  FileHandle file(std::tmpfile());
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fputs("pre", file.get()), 1);
  const TestImage tiny(1, 1);
  ASSERT_TRUE(writeBmp(file.get(), tiny.data(), tiny.stride, 1, 1));
  EXPECT_EQ(std::ftell(file.get()), 3 + 58);
  ASSERT_GE(std::fputs("post", file.get()), 0);
  const std::vector<uint8_t> bytes = contentOf(file.get());
  ASSERT_EQ(bytes.size(), 3u + 58 + 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "preBM");
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "post");
  EXPECT_EQ(std::fclose(file.release()), 0);
}

// A device that is always full: a write or, for what the stream still buffers, the caller's
// flush must fail. Unbuffered, every write reaches the device, the headers' included.
TEST(WriteBmp, FailsOnAFullDevice) {
  const TestImage empty(0, 0);
  const TestImage tiny(2, 2);
  const TestImage large(600, 100);  // far more than a stream buffers
  for (bool unbuffered : {false, true}) {
    for (const TestImage* image : {&empty, &tiny, &large}) {
      SCOPED_TRACE(std::string(unbuffered ? "unbuffered" : "buffered") + " width " +
                   std::to_string(image->width));
      FileHandle file = openFile("/dev/full", "wb");
      ASSERT_TRUE(file);
      if (unbuffered) {
        ASSERT_EQ(std::setvbuf(file.get(), nullptr, _IONBF, 0), 0);
      }
      const bool written =
          writeBmp(file.get(), image->data(), image->stride, image->width, image->height);
      if (unbuffered || image == &large) {
        EXPECT_FALSE(written);
      }
      EXPECT_FALSE(written && std::fflush(file.get()) == 0);
    }
  }
}

TEST(WriteBmp, RefusesNegativeDimensionsWritingNothing) {
  FileHandle file(std::tmpfile());
  ASSERT_TRUE(file);
  const TestImage tiny(2, 2);
  EXPECT_FALSE(writeBmp(file.get(), tiny.data(), tiny.stride, -1, 2));
  EXPECT_FALSE(writeBmp(file.get(), tiny.data(), tiny.stride, 2, -1));
  EXPECT_TRUE(contentOf(file.get()).empty());
}

}  // namespace
}  // namespace zantro
