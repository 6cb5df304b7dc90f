#include <webp/decode.h>
#include <webp/encode.h>

#include "peer_codecs.h"

bool encodeWebp(const RgbImage& image, int method, std::vector<uint8_t>& out, std::string& error) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    error = "libwebp: version mismatch";
    return false;
  }
  config.lossless = 1;
  config.exact = 1;
  config.method = method;
  config.thread_level = 0;
  picture.use_argb = 1;
  picture.width = int(image.width);
  picture.height = int(image.height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  bool ok = WebPValidateConfig(&config) &&
            WebPPictureImportRGB(&picture, image.pixels.data(), int(image.width * 3)) &&
            WebPEncode(&config, &picture);
  if (ok) out.assign(writer.mem, writer.mem + writer.size);
  else error = "libwebp: encoding failed, error " + std::to_string(int(picture.error_code));
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return ok;
}

bool decodeWebp(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  int width = 0, height = 0;
  if (!WebPGetInfo(in.data(), in.size(), &width, &height)) {
    error = "libwebp: not a WebP stream";
    return false;
  }
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.pixels.resize(image.rawBytes());
  if (!WebPDecodeRGBInto(in.data(), in.size(), image.pixels.data(), image.pixels.size(), width * 3)) {
    error = "libwebp: decoding failed";
    return false;
  }
  return true;
}
