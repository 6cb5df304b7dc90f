// The Qt image plugin through QImageReader and QImageWriter, with QT_PLUGIN_PATH at the
// build tree's plugins, as the tests' CTest environment sets it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/desktop_support.h"

namespace zantro_desktop_test {
namespace {

using zantro_api_test::patternedImage;

QByteArray bytesOf(const Bytes& file) {
  return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
}

// Whether picture holds exactly the pixels of image inside area.
::testing::AssertionResult holds(const QImage& picture, const Image& image, QRect area) {
  if (picture.isNull()) return ::testing::AssertionFailure() << "no image";
  if (picture.size() != area.size()) {
    return ::testing::AssertionFailure() << "image of " << picture.width() << " x "
                                         << picture.height();
  }
  QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < area.height(); ++y) {
    const uint8_t* expected = image.row(area.top() + y) + area.left() * 3;
    if (std::memcmp(rgb.constScanLine(y), expected, static_cast<size_t>(area.width()) * 3) != 0) {
      return ::testing::AssertionFailure() << "row " << y << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

QRect whole(const Image& image) { return QRect(0, 0, image.width, image.height); }

class EveryForm : public ::testing::TestWithParam<FileForm> {};

// Every form and level reads back exactly, named by the format or found by its bytes alone;
// the size and pixel format come from the header before the pixels are read.
TEST_P(EveryForm, ReadsExactPixels) {
  Image image = patternedImage(203, 300, 0, 7);
  QByteArray file = bytesOf(compressed(image, GetParam()));
  for (const QByteArray& format : {QByteArray("zan"), QByteArray()}) {
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    EXPECT_EQ(reader.format(), QByteArray("zan"));
    EXPECT_EQ(reader.size(), QSize(203, 300));
    EXPECT_EQ(reader.imageFormat(), QImage::Format_RGB888);
    EXPECT_EQ(reader.imageCount(), 1);
    QImage picture = reader.read();
    EXPECT_TRUE(holds(picture, image, whole(image))) << reader.errorString().toStdString();
  }
}

// A clip of rows and columns gives exactly those pixels: within one strip, across strips,
// the whole image, and a clip reaching past the image's edge (cut to the image).
TEST_P(EveryForm, ClipRectGivesItsPixels) {
  Image image = patternedImage(203, 300, 0, 8);
  QByteArray file = bytesOf(compressed(image, GetParam()));
  const QRect clips[] = {QRect(5, 10, 40, 20), QRect(0, 60, 203, 10), QRect(100, 50, 1, 200),
                         QRect(0, 0, 203, 300), QRect(150, 250, 100, 100)};
  for (const QRect& clip : clips) {
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "zan");
    reader.setClipRect(clip);
    EXPECT_TRUE(holds(reader.read(), image, clip.intersected(whole(image))))
        << clip.x() << "," << clip.y() << " " << clip.width() << "x" << clip.height();
  }
}

// Damaged and cut files are refused, never a crash.
TEST_P(EveryForm, RefusesDamage) {
  Image image = patternedImage(70, 150, 0, 3);
  Bytes file = compressed(image, GetParam());
  for (size_t length = 0; length < file.size(); length += 1 + length / 8) {
    QByteArray cut = bytesOf(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    QBuffer buffer(&cut);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "zan");
    EXPECT_TRUE(reader.read().isNull()) << "cut at " << length;
  }
  for (size_t at = 0; at < file.size(); at += 1 + at / 16) {
    Bytes damaged = file;
    damaged[at] ^= 0x5A;
    QByteArray bytes = bytesOf(damaged);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "zan");
    QImage picture = reader.read();
    if (GetParam().form == ZANTRO_FORM_FRAMED) {
      EXPECT_TRUE(picture.isNull()) << "byte " << at;
    } else if (!picture.isNull()) {
      EXPECT_EQ(picture.size(), QSize(70, 150)) << "byte " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, EveryForm, ::testing::ValuesIn(everyForm()),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip decodes only the strips that cover it: with the last strip damaged, a clip of the
// first rows still reads, and the whole image does not.
TEST(QtPlugin, ClipReadsOnlyItsStrips) {
  Image image = patternedImage(120, 256, 0, 5);
  Bytes file = compressed(image, {"framed", ZANTRO_FORM_FRAMED, 0, 64});
  std::vector<StripPlace> strips = stripPlaces(file);
  ASSERT_EQ(strips.size(), 4u);
  file[strips[3].offset + strips[3].size / 2] ^= 0x40;
  QByteArray bytes = bytesOf(file);
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "zan");
    reader.setClipRect(QRect(10, 0, 50, 128));
    EXPECT_TRUE(holds(reader.read(), image, QRect(10, 0, 50, 128)));
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "zan");
  EXPECT_TRUE(reader.read().isNull());
}

// Other formats' bytes are not taken for Zantro files, nor is a classic file's header
// without the record that must follow it.
TEST(QtPlugin, CanReadTellsFormsApart) {
  Bytes classic = compressed(patternedImage(20, 20, 0, 1), {"classic", ZANTRO_FORM_CLASSIC, 0, 0});
  for (size_t length : {size_t{9}, classic.size()}) {
    QByteArray head = bytesOf(Bytes(classic.begin(), classic.begin() + static_cast<std::ptrdiff_t>(length)));
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader::imageFormat(&buffer), length == 9 ? QByteArray() : QByteArray("zan"))
        << length << " bytes";
  }

  QImage png(16, 16, QImage::Format_RGB888);
  png.fill(Qt::red);
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(png.save(&out, "PNG"));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(QImageReader::imageFormat(&buffer), QByteArray("png"));
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("zan"));
  EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("zan"));
  EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-zantro"));
}

// QImageWriter writes a framed file at the level asked for, which the command restores
// exactly; an image with transparent pixels is refused, an opaque one with alpha is not.
TEST(QtPlugin, WrittenFileIsRestoredByTheCommand) {
  Image image = patternedImage(321, 200, 0, 6);
  QImage picture(image.bytes.data(), image.width, image.height,
                 static_cast<qsizetype>(image.stride), QImage::Format_RGB888);
  zantro::TempDir dir;
  for (int level = 0; level <= 2; ++level) {
    std::string path = dir.file("written" + std::to_string(level) + ".zan");
    QImageWriter writer(QString::fromStdString(path));
    writer.setCompression(level);
    ASSERT_TRUE(writer.write(level == 1 ? picture.convertToFormat(QImage::Format_ARGB32)
                                        : picture))
        << writer.errorString().toStdString();
    Bytes file = readBytes(path);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::memcmp(file.data(), "\x89ZAN\r\n\x1a\n", 8), 0);
    zantro_info info;
    ASSERT_EQ(zantro_read_info(file.data(), file.size(), &info), ZANTRO_OK);
    EXPECT_EQ(info.level, level);

    std::string restored = dir.file("restored" + std::to_string(level) + ".ppm");
    std::string command = std::string(ZANTRO_EXECUTABLE) + " d '" + path + "' '" + restored +
                          "' --quiet";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readBytes(restored), zantro_api_test::ppmFile(image));
  }
  QImage clear(8, 8, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  QImageWriter writer(QString::fromStdString(dir.file("clear.zan")));
  EXPECT_FALSE(writer.write(clear));
}

}  // namespace
}  // namespace zantro_desktop_test
