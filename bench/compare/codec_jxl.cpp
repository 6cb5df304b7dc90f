/*
 * Drives libjxl as a lossless encoder and decoder for 8-bit RGB images held in memory. The public
 * functions pick a thread count and hand over to encodeWith or decodeWith, which own their library
 * objects through the structs below. Encoding sets up one frame, closes the input and then drains
 * the output into a growing vector. Decoding is a loop over the decoder's events, where the basic
 * info must arrive before the pixel buffer can be sized.
 */
#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "peer_codecs.h"

namespace {

// Without threads no parallel runner is set on either side, so the library runs on the calling
// thread alone; with them, the library's own thread pool of that many threads, created for the
// one call like Zantro's.
const JxlPixelFormat kRgb8 = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

// A null handle has two meanings: no threads were asked for, or creating the pool failed. Callers
// tell them apart by testing threads > 0 first.
struct Runner {
  explicit Runner(int threads) : handle(threads > 0 ? JxlThreadParallelRunnerCreate(nullptr, size_t(threads)) : nullptr) {}
  ~Runner() {
    if (handle) JxlThreadParallelRunnerDestroy(handle);
  }
  void* handle;
};

struct Encoder {
  JxlEncoder* handle = JxlEncoderCreate(nullptr);
  ~Encoder() { JxlEncoderDestroy(handle); }
};

struct Decoder {
  JxlDecoder* handle = JxlDecoderCreate(nullptr);
  ~Decoder() { JxlDecoderDestroy(handle); }
};

bool encodeWith(const RgbImage& image, int effort, int threads, std::vector<uint8_t>& out, std::string& error);
bool decodeWith(const std::vector<uint8_t>& in, int threads, RgbImage& image, std::string& error);

}  // namespace

bool encodeJxl(const RgbImage& image, int setting, std::vector<uint8_t>& out, std::string& error) {
  // Undoes jxlSetting's packing: jxlSetting(0, 1) is 100, so 401 gives 401 / 100 = 4 threads, and
  // 401 - 400 leaves effort 1. This holds while the effort stays below 100.
  const int threads = setting / jxlSetting(0, 1);
  return encodeWith(image, setting - jxlSetting(0, threads), threads, out, error);
}

bool decodeJxl(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  return decodeWith(in, 0, image, error);
}

bool decodeJxlFourThreads(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  return decodeWith(in, 4, image, error);
}

namespace {

bool encodeWith(const RgbImage& image, int effort, int threads, std::vector<uint8_t>& out, std::string& error) {
  Encoder encoder;
  Runner runner(threads);
  if (threads > 0 && (!runner.handle || JxlEncoderSetParallelRunner(encoder.handle, JxlThreadParallelRunner,
                                                                    runner.handle) != JXL_ENC_SUCCESS)) {
    error = "libjxl: no parallel runner";
    return false;
  }
  JxlBasicInfo info;
  // Fills in the library's defaults, so the lines below set just the fields that matter here.
  JxlEncoderInitBasicInfo(&info);
  info.xsize = image.width;
  info.ysize = image.height;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = JXL_TRUE;  // required for a lossless round trip
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  // A failed encoder creation becomes a null frame here, which the next test reports as a setup
  // failure.
  JxlEncoderFrameSettings* frame = encoder.handle ? JxlEncoderFrameSettingsCreate(encoder.handle, nullptr) : nullptr;
  // The order of the chain matters: basic info and colour encoding describe the image and precede
  // its data, and the frame's options must be in place before JxlEncoderAddImageFrame uses them.
  if (!frame || JxlEncoderSetBasicInfo(encoder.handle, &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(encoder.handle, &colour) != JXL_ENC_SUCCESS ||
      JxlEncoderSetFrameLossless(frame, JXL_TRUE) != JXL_ENC_SUCCESS ||
      JxlEncoderSetFrameDistance(frame, 0.0f) != JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, effort) != JXL_ENC_SUCCESS ||
      JxlEncoderAddImageFrame(frame, &kRgb8, image.pixels.data(), image.pixels.size()) != JXL_ENC_SUCCESS) {
    error = "libjxl: encoder setup failed";
    return false;
  }
  // Tells the encoder that no further frames follow; without this it could not finish the stream
  // and report success.
  JxlEncoderCloseInput(encoder.handle);
  // A first guess, not a limit: a 100 x 100 image has 30000 raw bytes and starts with 7500 + 4096
  // = 11596. The constant keeps the buffer non-empty for tiny images, so doubling can make it
  // grow.
  out.resize(image.rawBytes() / 4 + 4096);
  uint8_t* next = out.data();
  size_t avail = out.size();
  JxlEncoderStatus status;
  while ((status = JxlEncoderProcessOutput(encoder.handle, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
    // The resize may move the storage and leave next dangling, so the position is kept as an
    // offset and the pointer rebuilt from it. With 11000 of 11596 bytes used, the new size is
    // 23192 and avail becomes 12192.
    size_t used = size_t(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  if (status != JXL_ENC_SUCCESS) {
    error = "libjxl: encoding failed";
    return false;
  }
  out.resize(size_t(next - out.data()));
  return true;
}

bool decodeWith(const std::vector<uint8_t>& in, int threads, RgbImage& image, std::string& error) {
  Decoder decoder;
  Runner runner(threads);
  if (threads > 0 && (!runner.handle || JxlDecoderSetParallelRunner(decoder.handle, JxlThreadParallelRunner,
                                                                    runner.handle) != JXL_DEC_SUCCESS)) {
    error = "libjxl: no parallel runner";
    return false;
  }
  if (!decoder.handle ||
      JxlDecoderSubscribeEvents(decoder.handle, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.handle, in.data(), in.size()) != JXL_DEC_SUCCESS) {
    error = "libjxl: decoder setup failed";
    return false;
  }
  // The whole stream has been handed over, so a truncated one ends the loop below as a failure
  // instead of waiting for more data.
  JxlDecoderCloseInput(decoder.handle);
  for (;;) {
    JxlDecoderStatus status = JxlDecoderProcessInput(decoder.handle);
    if (status == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (JxlDecoderGetBasicInfo(decoder.handle, &info) != JXL_DEC_SUCCESS) break;
      // These dimensions feed rawBytes() when the output buffer is requested later.
      image.width = info.xsize;
      image.height = info.ysize;
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      // The library's size must equal the tightly packed size; a mismatch would mean rows laid out
      // differently from RgbImage's.
      if (JxlDecoderImageOutBufferSize(decoder.handle, &kRgb8, &size) != JXL_DEC_SUCCESS || size != image.rawBytes())
        break;
      image.pixels.resize(size);
      if (JxlDecoderSetImageOutBuffer(decoder.handle, &kRgb8, image.pixels.data(), size) != JXL_DEC_SUCCESS) break;
    } else if (status == JXL_DEC_FULL_IMAGE) {
      // A finished image is not yet the end of the stream, so processing goes on until the decoder
      // reports success.
      continue;
    } else if (status == JXL_DEC_SUCCESS) {
      return !image.pixels.empty();
    } else {
      break;
    }
  }
  error = "libjxl: decoding failed";
  return false;
}

}  // namespace
