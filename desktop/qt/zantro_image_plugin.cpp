/*
 * Tells Qt what a device and format allow, and makes the handler that does the work.
 */
#include "zantro_image_plugin.h"

#include "zantro_image_handler.h"

QImageIOPlugin::Capabilities ZantroImagePlugin::capabilities(QIODevice* device,
                                                             const QByteArray& format) const {
  if (format == "zan") return CanRead | CanWrite;
  // Without a format, the device's content decides on reading, while being writable is enough for
  // writing.
  if (!format.isEmpty() || device == nullptr || !device->isOpen()) return {};
  Capabilities capabilities;
  if (device->isReadable() && ZantroImageHandler::canRead(device)) capabilities |= CanRead;
  if (device->isWritable()) capabilities |= CanWrite;
  return capabilities;
}

QImageIOHandler* ZantroImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  // Ownership of the handler passes to the caller.
  auto* handler = new ZantroImageHandler;
  handler->setDevice(device);
  handler->setFormat(format.isEmpty() ? QByteArray("zan") : format);
  return handler;
}
