// The streaming decoder's face: the library's push decoder, fed with the bytes of a file as
// they arrive, whose rows are gathered here as RGBA until JavaScript takes them. A framed
// file's rows come strip by strip, each strip once its bytes are complete and checked; a
// classic file's rows all at its end.
#include <cstdint>
#include <cstdlib>
#include <new>

#include <emscripten/emscripten.h>

#include "web/module/file_facts.h"
#include "zantro/zantro.h"

namespace {

constexpr uint8_t kOpaque = 255;

struct Stream {
  zantro_decoder* decoder = nullptr;
  int32_t width = 0;
  int32_t first = 0;    // the first row held in rows
  int32_t count = 0;    // rows held, width x 4 bytes each
  uint8_t* rows = nullptr;  // malloc'd, capacity bytes
  size_t capacity = 0;
  bool outOfMemory = false;
};

// Rows reach the sink only once the header's facts have arrived, so the width is known by
// the first row.
void learnWidth(Stream* stream) {
  if (stream->width != 0) return;
  zantro_file_info info{};
  info.size = sizeof info;
  if (zantro_decoder_file_info(stream->decoder, &info) == ZANTRO_OK) stream->width = info.width;
}

int gatherRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  auto* stream = static_cast<Stream*>(user);
  learnWidth(stream);
  if (stream->count == 0) {
    stream->first = first;
  }
  const size_t rowBytes = static_cast<size_t>(stream->width) * 4;
  const size_t held = static_cast<size_t>(stream->count) * rowBytes;
  // A failed growth stops the decoder, and the stop is reported as the memory it is.
  const size_t needed = held + static_cast<size_t>(count) * rowBytes;
  if (needed > stream->capacity) {
    auto* grown = static_cast<uint8_t*>(std::realloc(stream->rows, needed));
    if (!grown) {
      stream->outOfMemory = true;
      return 1;
    }
    stream->rows = grown;
    stream->capacity = needed;
  }
  uint8_t* out = stream->rows + held;
  for (int32_t row = 0; row < count; ++row) {
    const uint8_t* line = rgb + static_cast<size_t>(row) * stride;
    for (int32_t x = 0; x < stream->width; ++x) {
      out[4 * x] = line[3 * x];
      out[4 * x + 1] = line[3 * x + 1];
      out[4 * x + 2] = line[3 * x + 2];
      out[4 * x + 3] = kOpaque;
    }
    out += rowBytes;
  }
  stream->count += count;
  return 0;
}

int stopped(const Stream* stream, int status) {
  return stream->outOfMemory && status == ZANTRO_ERROR_STOPPED ? ZANTRO_ERROR_NO_MEMORY : status;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int zw_stream_create(int32_t threads, double maxPixels, Stream** out) {
  *out = nullptr;
  auto* stream = new (std::nothrow) Stream;
  if (!stream) return ZANTRO_ERROR_NO_MEMORY;
  zantro_options options;
  zantro_options_init(&options);
  options.threads = threads;
  options.max_pixels = maxPixels > 0 ? static_cast<uint64_t>(maxPixels) : 0;
  const zantro_status status =
      zantro_decoder_create(&options, gatherRows, stream, &stream->decoder);
  if (status != ZANTRO_OK) {
    delete stream;
    return status;
  }
  *out = stream;
  return ZANTRO_OK;
}

EMSCRIPTEN_KEEPALIVE int zw_stream_push(Stream* stream, const uint8_t* bytes, size_t size,
                                        const char** detail) {
  *detail = nullptr;
  return stopped(stream, zantro_decoder_push(stream->decoder, bytes, size, detail));
}

EMSCRIPTEN_KEEPALIVE int zw_stream_finish(Stream* stream, const char** detail) {
  *detail = nullptr;
  return stopped(stream, zantro_decoder_finish(stream->decoder, detail));
}

EMSCRIPTEN_KEEPALIVE int zw_stream_info(const Stream* stream, int32_t* words) {
  zantro_file_info info{};
  info.size = sizeof info;
  const zantro_status status = zantro_decoder_file_info(stream->decoder, &info);
  if (status != ZANTRO_OK) return status;
  storeFileFacts(info, words);
  return ZANTRO_OK;
}

// The rows gathered since the last take: *first and *count, and a pointer to their RGBA
// bytes, valid until the next call on the stream. zw_stream_clear lets them go.
EMSCRIPTEN_KEEPALIVE const uint8_t* zw_stream_rows(const Stream* stream, int32_t* first,
                                                   int32_t* count) {
  *first = stream->first;
  *count = stream->count;
  return stream->rows;
}

EMSCRIPTEN_KEEPALIVE void zw_stream_clear(Stream* stream) {
  stream->count = 0;
}

EMSCRIPTEN_KEEPALIVE void zw_stream_free(Stream* stream) {
  if (!stream) return;
  zantro_decoder_free(stream->decoder);
  std::free(stream->rows);
  delete stream;
}

}  // extern "C"
