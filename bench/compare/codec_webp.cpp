/*
 * Converts between RgbImage and WebP streams, memory to memory, through libwebp. The two encoders
 * build a lossless configuration that differs in thread_level alone and hand it to encodeWith,
 * which imports the pixels, encodes into a growing memory buffer and copies the result out. The
 * decoders read the stream's header first, size the pixel buffer from it and let libwebp write RGB
 * rows straight into that buffer. A failure comes back as false with a message in error.
 */
#include <webp/decode.h>
#include <webp/encode.h>

#include "peer_codecs.h"

namespace {

bool encodeWith(WebPConfig& config, const RgbImage& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace

// cwebp -lossless -z <preset> -exact: the lossless preset (0 fastest, 9 densest), one thread.
bool encodeWebp(const RgbImage& image, int preset, std::vector<uint8_t>& out, std::string& error) {
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, preset)) {
    error = "libwebp: version mismatch";
    return false;
  }
  config.exact = 1;
  config.thread_level = 0;
  return encodeWith(config, image, out, error);
}

// cwebp -lossless -z <preset> -mt: the lossless preset, with the encoder's threads.
bool encodeWebpThreaded(const RgbImage& image, int preset, std::vector<uint8_t>& out, std::string& error) {
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, preset)) {
    error = "libwebp: version mismatch";
    return false;
  }
  config.exact = 1;
  config.thread_level = 1;
  return encodeWith(config, image, out, error);
}

namespace {

bool encodeWith(WebPConfig& config, const RgbImage& image, std::vector<uint8_t>& out, std::string& error) {
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    error = "libwebp: version mismatch";
    return false;
  }
  // Must be set before the import: with use_argb at 0, WebPPictureImportRGB would convert the
  // pixels to subsampled YUV and lose colour detail.
  picture.use_argb = 1;
  picture.width = int(image.width);
  picture.height = int(image.height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // WebPEncode hands its output to this callback piece by piece, and the callback finds the buffer
  // to append to through custom_ptr.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  bool ok = WebPValidateConfig(&config) &&
            WebPPictureImportRGB(&picture, image.pixels.data(), int(image.width * 3)) &&
            WebPEncode(&config, &picture);
  if (ok) out.assign(writer.mem, writer.mem + writer.size);
  else error = "libwebp: encoding failed, error " + std::to_string(int(picture.error_code));
  // Reached on success and failure alike. The writer owns the encoded bytes, so it is cleared only
  // after out has its own copy.
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return ok;
}

}  // namespace

// The decoder as dwebp -mt drives it; its lossless path runs on the calling thread whatever
// use_threads says.
bool decodeWebpThreaded(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(in.data(), in.size(), &config.input) != VP8_STATUS_OK) {
    error = "libwebp: not a WebP stream";
    return false;
  }
  image.width = uint32_t(config.input.width);
  image.height = uint32_t(config.input.height);
  image.pixels.resize(image.rawBytes());
  config.options.use_threads = 1;
  config.output.colorspace = MODE_RGB;
  // libwebp writes into image.pixels and allocates no output of its own, so there is no decoder
  // buffer to free. The pointer is taken after the resize, which may move the storage.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = int(image.width * 3);
  config.output.u.RGBA.size = image.pixels.size();
  if (WebPDecode(in.data(), in.size(), &config) != VP8_STATUS_OK) {
    error = "libwebp: decoding failed";
    return false;
  }
  return true;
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
