/*
 * Connects Qt's image reading and writing to the Zantro library. Probing and size queries only
 * peek, so the device stays at the start of the image until read() takes all that is left on it.
 * read() turns the clip rectangle into a row range, has the library decode those rows and cuts the
 * columns out; write() hands RGB888 rows to an encoder, whose output returns through a callback.
 * The handler's own state is the clip and the level, so setOption() must come before the read or
 * write it is to affect.
 */
#include "zantro_image_handler.h"

#include <QImage>
#include <QThread>
#include <QVariant>

#include <zantro/zantro.h>

namespace {

const uint8_t* bytesOf(const QByteArray& data) {
  return reinterpret_cast<const uint8_t*>(data.constData());
}

zantro_options decodingOptions() {
  zantro_options options;
  zantro_options_init(&options);
  options.threads = QThread::idealThreadCount();
  return options;
}

// Gives 0 only when the device took the whole piece: a short write counts as a failure, like the
// -1 of a device error.
int writeToDevice(void* user, const uint8_t* bytes, size_t size) {
  auto* device = static_cast<QIODevice*>(user);
  qint64 length = static_cast<qint64>(size);
  return device->write(reinterpret_cast<const char*>(bytes), length) == length ? 0 : 1;
}

// The format keeps no alpha channel: an image with a pixel that is not fully opaque is
// refused rather than flattened.
bool isOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  // An alpha channel alone is no reason to refuse. The copy in ARGB32 lets qAlpha read any source
  // format, palettes and premultiplied pixels included.
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(row[x]) != 255) return false;
    }
  }
  return true;
}

}  // namespace

bool ZantroImageHandler::canRead(QIODevice* device) {
  if (device == nullptr) return false;
  // The library decides from the first bytes, and says how many more it needs.
  size_t request = ZANTRO_HEADER_BYTES;
  // Each round peeks again from the same position. A further round needs a full peek and needed
  // above have, so the request grows every time and the loop ends.
  for (;;) {
    QByteArray head = device->peek(static_cast<qint64>(request));
    size_t have = static_cast<size_t>(head.size());
    size_t needed = 0;
    int form = zantro_identify(bytesOf(head), have, &needed);
    if (form != ZANTRO_FORM_UNKNOWN) {
      return form == ZANTRO_FORM_CLASSIC || form == ZANTRO_FORM_FRAMED;
    }
    // Undecided with all the device holds: too short to be a file.
    if (have < request || needed <= have) return false;
    request = needed;
  }
}

bool ZantroImageHandler::canRead() const {
  if (!canRead(device())) return false;
  // Qt's setFormat has a const overload, which lets this const probe record the format.
  setFormat("zan");
  return true;
}

QSize ZantroImageHandler::peekSize() const {
  if (device() == nullptr) return {};
  QByteArray head = device()->peek(ZANTRO_HEADER_BYTES);
  zantro_info info;
  if (zantro_read_header(bytesOf(head), static_cast<size_t>(head.size()), &info) != ZANTRO_OK) {
    // A default QSize is -1 by -1, so isValid() in option() tells a failed peek from a real size.
    return {};
  }
  return {info.width, info.height};
}

// The caller's image is assigned only after a successful decode, so a false result leaves it as it
// was. The device is not rewound on failure.
bool ZantroImageHandler::read(QImage* image) {
  if (device() == nullptr || image == nullptr) return false;
  QByteArray data = device()->readAll();
  size_t size = static_cast<size_t>(data.size());
  zantro_options options = decodingOptions();
  zantro_file_info info{};
  info.size = sizeof info;
  if (zantro_read_file_info(bytesOf(data), size, &options, &info, nullptr) != ZANTRO_OK) {
    return false;
  }
  QRect whole(0, 0, info.width, info.height);
  // A null clip means the whole image. For a 100 x 80 image, a clip at (10, 20) of 200 x 30
  // becomes 90 x 30: rows 20 to 49 are decoded and 90 columns are copied from column 10. A clip
  // wholly outside leaves nothing, and the read fails.
  QRect area = clip_.isNull() ? whole : clip_.intersected(whole);
  if (area.isEmpty()) return false;
  // Whole rows of the strips that cover the area; its columns are cut out afterwards.
  QImage rows;
  if (!allocateImage(QSize(info.width, area.height()), QImage::Format_RGB888, &rows)) {
    return false;
  }
  // The stride must come from the image, since Qt pads each row to a multiple of 4 bytes: a row of
  // 5 pixels has 15 bytes but takes 16.
  if (zantro_decode_row_range(bytesOf(data), size, area.top(), area.height(), rows.bits(),
                              static_cast<size_t>(rows.bytesPerLine()), &options,
                              nullptr) != ZANTRO_OK) {
    return false;
  }
  *image = area.width() == info.width ? rows : rows.copy(area.left(), 0, area.width(),
                                                         area.height());
  return true;
}

bool ZantroImageHandler::write(const QImage& image) {
  if (device() == nullptr || image.isNull() || !isOpaque(image)) return false;
  QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  zantro_options options;
  zantro_options_init(&options);
  options.threads = QThread::idealThreadCount();
  zantro_encoder* encoder = nullptr;
  // writeToDevice casts its user pointer back to QIODevice, so exactly that pointer type must go
  // in here.
  zantro_status status = zantro_encoder_create(rgb.width(), rgb.height(), level_, &options,
                                               writeToDevice, device(), &encoder, nullptr);
  // Each step runs only if the one before succeeded, so the final status covers them all. Bytes
  // that reached the device before a failure stay there.
  if (status == ZANTRO_OK) {
    status = zantro_encoder_write_rows(encoder, rgb.constBits(),
                                       static_cast<size_t>(rgb.bytesPerLine()), rgb.height(),
                                       nullptr);
  }
  if (status == ZANTRO_OK) status = zantro_encoder_finish(encoder, nullptr);
  zantro_encoder_free(encoder);
  return status == ZANTRO_OK;
}

QVariant ZantroImageHandler::option(ImageOption option) const {
  switch (option) {
    case Size: {
      QSize size = peekSize();
      return size.isValid() ? QVariant(size) : QVariant();
    }
    case ImageFormat:
      return peekSize().isValid() ? QVariant(QImage::Format_RGB888) : QVariant();
    case ClipRect:
      return clip_;
    case CompressionRatio:
      return level_;
    default:
      return {};
  }
}

void ZantroImageHandler::setOption(ImageOption option, const QVariant& value) {
  if (option == ClipRect) {
    // A value that holds no rectangle gives a null one, which read() takes as no clip.
    clip_ = value.toRect();
  } else if (option == CompressionRatio) {
    bool ok = false;
    int level = value.toInt(&ok);
    // A level that is no number or lies outside 0 to 2 is ignored, and the earlier one stays.
    if (ok && level >= 0 && level <= 2) level_ = level;
  }
}

bool ZantroImageHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat || option == ClipRect ||
         option == CompressionRatio;
}
