// The WebAssembly face of libzantro: a few flat calls that the package's JavaScript makes
// through the module's heap. Pixels cross as RGBA, which canvases and ImageData hold; the
// library's RGB rows are widened or narrowed here, inside the module, so that JavaScript
// never loops over pixels. Every call returns a zantro_status; results go to the caller's
// heap slots.
#include <cstdint>
#include <cstdlib>

#include <emscripten/emscripten.h>

#include "web/module/file_facts.h"
#include "zantro/zantro.h"

namespace {

// RGBA's alpha that an encodable pixel carries: the format keeps no alpha channel.
constexpr uint8_t kOpaque = 255;

void widenRow(const uint8_t* rgb, uint8_t* rgba, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    rgba[4 * x] = rgb[3 * x];
    rgba[4 * x + 1] = rgb[3 * x + 1];
    rgba[4 * x + 2] = rgb[3 * x + 2];
    rgba[4 * x + 3] = kOpaque;
  }
}

struct ImageTarget {
  uint8_t* rgba;
  int32_t width;
};

int toRgba(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  const auto* target = static_cast<const ImageTarget*>(user);
  const size_t rowBytes = static_cast<size_t>(target->width) * 4;
  for (int32_t row = 0; row < count; ++row) {
    widenRow(rgb + static_cast<size_t>(row) * stride,
             target->rgba + static_cast<size_t>(first + row) * rowBytes, target->width);
  }
  return 0;
}

zantro_options decodingOptions(int32_t threads, double maxPixels) {
  zantro_options options;
  zantro_options_init(&options);
  options.threads = threads;
  options.max_pixels = maxPixels > 0 ? static_cast<uint64_t>(maxPixels) : 0;
  return options;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int zw_info_words() { return kFileFactWords; }

EMSCRIPTEN_KEEPALIVE const char* zw_status_name(int status) {
  return zantro_status_name(static_cast<zantro_status>(status));
}

EMSCRIPTEN_KEEPALIVE const char* zw_status_text(int status) {
  return zantro_status_text(static_cast<zantro_status>(status));
}

EMSCRIPTEN_KEEPALIVE const char* zw_version() { return zantro_version_string(); }

EMSCRIPTEN_KEEPALIVE int zw_info(const uint8_t* data, size_t size, int32_t* words,
                                 const char** detail) {
  zantro_file_info info{};
  info.size = sizeof info;
  const zantro_status status = zantro_read_file_info(data, size, nullptr, &info, detail);
  if (status == ZANTRO_OK) storeFileFacts(info, words);
  return status;
}

// Decodes the whole file into rgba (height rows of width x 4 bytes, which the caller sized
// from zw_info).
EMSCRIPTEN_KEEPALIVE int zw_decode(const uint8_t* data, size_t size, uint8_t* rgba,
                                   int32_t width, int32_t threads, double maxPixels,
                                   const char** detail) {
  const zantro_options options = decodingOptions(threads, maxPixels);
  ImageTarget target{rgba, width};
  return zantro_decode_rows(data, size, toRgba, &target, &options, detail);
}

// Decodes rows first .. first + count - 1 into rgba, row first at rgba. Only the strips of a
// framed file that cover them are read; the library's RGB rows are widened in place from the
// end, where each RGBA row begins no earlier than its RGB row.
EMSCRIPTEN_KEEPALIVE int zw_decode_rows(const uint8_t* data, size_t size, int32_t first,
                                        int32_t count, uint8_t* rgba, int32_t width,
                                        int32_t threads, double maxPixels,
                                        const char** detail) {
  const zantro_options options = decodingOptions(threads, maxPixels);
  const size_t rgbaBytes = static_cast<size_t>(width) * 4;
  const zantro_status status =
      zantro_decode_row_range(data, size, first, count, rgba, rgbaBytes, &options, detail);
  if (status != ZANTRO_OK) return status;
  for (int32_t row = 0; row < count; ++row) {
    uint8_t* line = rgba + static_cast<size_t>(row) * rgbaBytes;
    for (int32_t x = width - 1; x >= 0; --x) {
      const uint8_t r = line[3 * x], g = line[3 * x + 1], b = line[3 * x + 2];
      line[4 * x] = r;
      line[4 * x + 1] = g;
      line[4 * x + 2] = b;
      line[4 * x + 3] = kOpaque;
    }
  }
  return ZANTRO_OK;
}

// The first pixel of rgba whose alpha is not 255, or -1 when every pixel is opaque.
EMSCRIPTEN_KEEPALIVE double zw_first_translucent(const uint8_t* rgba, double pixels) {
  const size_t count = static_cast<size_t>(pixels);
  for (size_t i = 0; i < count; ++i) {
    if (rgba[4 * i + 3] != kOpaque) return static_cast<double>(i);
  }
  return -1;
}

// Encodes width x height RGBA pixels (every alpha 255, checked by zw_first_translucent). On
// ZANTRO_OK *out holds the file, to release with zw_free.
EMSCRIPTEN_KEEPALIVE int zw_encode(const uint8_t* rgba, int32_t width, int32_t height,
                                   int32_t level, int32_t framed, int32_t stripRows,
                                   int32_t threads, uint8_t** out, size_t* outSize,
                                   const char** detail) {
  *out = nullptr;
  *outSize = 0;
  const zantro_status sizeStatus = zantro_check_size(width, height);
  if (sizeStatus != ZANTRO_OK) return sizeStatus;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint8_t* rgb = pixels ? static_cast<uint8_t*>(std::malloc(pixels * 3)) : nullptr;
  if (pixels && !rgb) return ZANTRO_ERROR_NO_MEMORY;
  for (size_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
  }
  zantro_options options;
  zantro_options_init(&options);
  options.form = framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
  options.strip_rows = stripRows;
  options.threads = threads;
  const zantro_status status =
      zantro_encode_ex(rgb, static_cast<size_t>(width) * 3, width, height, level, &options,
                       out, outSize, detail);
  std::free(rgb);
  return status;
}

EMSCRIPTEN_KEEPALIVE void zw_free(void* buffer) { zantro_free(buffer); }

}  // extern "C"
