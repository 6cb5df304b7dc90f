// Reads a Zantro file of either form into a QImage (RGB888) and writes a QImage as a framed
// file. Size and ImageFormat come from the header without decoding; a ClipRect decodes only
// the strips that cover its rows.
#pragma once

#include <QImageIOHandler>
#include <QRect>
#include <QSize>

class ZantroImageHandler : public QImageIOHandler {
 public:
  bool canRead() const override;
  bool read(QImage* image) override;
  bool write(const QImage& image) override;
  QVariant option(ImageOption option) const override;
  void setOption(ImageOption option, const QVariant& value) override;
  bool supportsOption(ImageOption option) const override;
  int imageCount() const override { return 1; }

  // Whether device's next bytes begin a Zantro file, as the library identifies them: a framed
  // file's signature, or a classic file's header and first record that agree. Reads nothing
  // from the device.
  static bool canRead(QIODevice* device);

 private:
  // The image's size from the header, peeked without reading; empty when it is not a file.
  QSize peekSize() const;

  QRect clip_;
  int level_ = 0;  // written files' level: the CompressionRatio option, 0 to 2
};
