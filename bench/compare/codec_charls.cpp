/*
 * Wraps CharLS's C API as a lossless JPEG-LS encoder and decoder that work from memory to memory.
 * Two small owner structs create the library handle and destroy it on whichever return path is
 * taken. Library calls that return a code go through failed(), so a chain joined with || stops at
 * the first error, with its text already in the caller's string.
 */
#include <charls/charls.h>

#include "peer_codecs.h"

namespace {

struct Encoder {
  charls_jpegls_encoder* handle = charls_jpegls_encoder_create();
  ~Encoder() { charls_jpegls_encoder_destroy(handle); }
};

struct Decoder {
  charls_jpegls_decoder* handle = charls_jpegls_decoder_create();
  ~Decoder() { charls_jpegls_decoder_destroy(handle); }
};

// True means failure, the reverse of the codec functions' own result; error is left untouched on
// success.
bool failed(charls_jpegls_errc code, std::string& error) {
  if (code == charls::jpegls_errc::success) return false;
  error = std::string("CharLS: ") + charls_get_error_message(code);
  return true;
}

}  // namespace

bool encodeCharls(const RgbImage& image, int colourTransform, std::vector<uint8_t>& out, std::string& error) {
  Encoder encoder;
  charls_frame_info frame{image.width, image.height, 8, 3};
  charls_color_transformation transform =
      colourTransform ? charls::color_transformation::hp1 : charls::color_transformation::none;
  size_t capacity = 0;
  // The size estimate comes last because it depends on the frame set before it.
  if (failed(charls_jpegls_encoder_set_frame_info(encoder.handle, &frame), error) ||
      failed(charls_jpegls_encoder_set_near_lossless(encoder.handle, 0), error) ||
      failed(charls_jpegls_encoder_set_interleave_mode(encoder.handle, charls::interleave_mode::sample), error) ||
      failed(charls_jpegls_encoder_set_color_transformation(encoder.handle, transform), error) ||
      failed(charls_jpegls_encoder_get_estimated_destination_size(encoder.handle, &capacity), error))
    return false;
  // The buffer gets its full estimated size first, since CharLS writes into existing bytes; it is
  // cut to the written length afterwards.
  out.resize(capacity);
  size_t written = 0;
  if (failed(charls_jpegls_encoder_set_destination_buffer(encoder.handle, out.data(), out.size()), error) ||
      failed(charls_jpegls_encoder_encode_from_buffer(encoder.handle, image.pixels.data(), image.pixels.size(), 0),
             error) ||
      failed(charls_jpegls_encoder_get_bytes_written(encoder.handle, &written), error))
    return false;
  out.resize(written);
  return true;
}

bool decodeCharls(const std::vector<uint8_t>& in, RgbImage& image, std::string& error) {
  Decoder decoder;
  charls_frame_info frame{};
  size_t size = 0;
  if (failed(charls_jpegls_decoder_set_source_buffer(decoder.handle, in.data(), in.size()), error) ||
      failed(charls_jpegls_decoder_read_header(decoder.handle), error) ||
      failed(charls_jpegls_decoder_get_frame_info(decoder.handle, &frame), error))
    return false;
  // RgbImage holds three 8-bit channels and nothing else, so other streams are refused before
  // image is touched.
  if (frame.component_count != 3 || frame.bits_per_sample != 8) {
    error = "CharLS: not an 8-bit RGB stream";
    return false;
  }
  if (failed(charls_jpegls_decoder_get_destination_size(decoder.handle, 0, &size), error)) return false;
  image.width = frame.width;
  image.height = frame.height;
  image.pixels.resize(size);
  return !failed(charls_jpegls_decoder_decode_to_buffer(decoder.handle, image.pixels.data(), size, 0), error);
}
