// The public C API's push decoder: a file of either form fed in pieces, its form told by its
// first byte, its image weighed against the caller's limit once its header has arrived.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/call_memory.h"
#include "codec/api_support.h"
#include "codec/framed/framed_push_reader.h"
#include "codec/pipeline/classic_push_reader.h"
#include "zantro/zantro.h"

using zantro::CallContext;
using zantro::CallScope;
using zantro::CodecStatus;
using zantro::api::prepareContext;
using zantro::api::publicStatus;
using zantro::api::readOptions;
using zantro::api::threadsFor;
using zantro::api::withDetail;
using zantro::api::withFramedDetail;

namespace {

constexpr int kFormUndecided = -1;

struct CallerSink {
  zantro_row_sink sink = nullptr;
  void* user = nullptr;
};

bool forwardRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  const CallerSink& to = *static_cast<const CallerSink*>(user);
  return to.sink(to.user, rgb, stride, first, count) == 0;
}

}  // namespace

struct zantro_decoder {
  zantro_decoder() : classic(rows), framed(rows) {}
  zantro::CallContext context;  // the options' allocator and runner, for every later call
  zantro_options settings{};
  CallerSink caller;
  zantro::RowSink rows;
  int form = kFormUndecided;
  zantro::ClassicPushReader classic;
  zantro::FramedPushReader framed;
  zantro_status failed = ZANTRO_OK;  // a failure, which every later call returns
  bool finished = false;
};

namespace {

bool headerRead(const zantro_decoder& decoder) {
  return decoder.form == ZANTRO_FORM_FRAMED ? decoder.framed.headerRead()
                                            : decoder.classic.headerRead();
}

// The image's width and height once its header has been read.
void imageSize(const zantro_decoder& decoder, int32_t& width, int32_t& height) {
  if (decoder.form == ZANTRO_FORM_FRAMED) {
    width = decoder.framed.header().width;
    height = decoder.framed.header().height;
  } else {
    width = decoder.classic.header().width;
    height = decoder.classic.header().height;
  }
}

// The decoder's failure with its detail; the detail is rebuilt on every call, since it may
// live in storage of the calling thread.
zantro_status failureDetail(const zantro_decoder& decoder, const char** detail) {
  if (decoder.form != ZANTRO_FORM_FRAMED || decoder.failed == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    return withDetail(decoder.failed, decoder.classic.fault(), detail);
  }
  return withFramedDetail(decoder.failed, decoder.framed.fault(), decoder.framed.where(),
                          decoder.framed.header(), detail);
}

zantro_status fail(zantro_decoder& decoder, zantro_status status, const char** detail) {
  decoder.failed = status;
  // As the caller was told it: the coder's failed allocation is a failed allocation.
  decoder.failed = failureDetail(decoder, detail);
  return decoder.failed;
}

// Once the header has been read: the caller's limit, then the threads for the image's size.
zantro_status weighImage(zantro_decoder& decoder) {
  int32_t width = 0;
  int32_t height = 0;
  imageSize(decoder, width, height);
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t limit = decoder.settings.max_pixels;
  if (limit != 0 && pixels > limit) return ZANTRO_ERROR_LIMIT_EXCEEDED;
  const int32_t threads = threadsFor(decoder.settings, width, height);
  decoder.classic.setThreads(threads);
  decoder.framed.setThreads(threads);
  return ZANTRO_OK;
}

}  // namespace

extern "C" {

zantro_status zantro_decoder_create(const zantro_options* options, zantro_row_sink sink,
                                    void* user, zantro_decoder** decoder) {
  if (decoder != nullptr) *decoder = nullptr;
  zantro_options settings;
  if (decoder == nullptr || sink == nullptr || !readOptions(options, settings)) {
    return ZANTRO_ERROR_INVALID_ARGUMENT;
  }
  // Rows reach the caller as they are decoded: a push decoder tells no progress.
  settings.progress = nullptr;
  zantro_decoder* made = nullptr;
  {
    // The decoder itself comes from the host's allocator too.
    CallContext allocation;
    prepareContext(settings, allocation);
    const CallScope scope(&allocation);
    made = zantro::allocateObject<zantro_decoder>().release();
  }
  if (made == nullptr) return ZANTRO_ERROR_NO_MEMORY;
  prepareContext(settings, made->context);
  made->settings = settings;
  made->caller = CallerSink{sink, user};
  made->rows.take = forwardRows;
  made->rows.user = &made->caller;
  *decoder = made;
  return ZANTRO_OK;
}

zantro_status zantro_decoder_push(zantro_decoder* decoder, const uint8_t* bytes, size_t size,
                                  const char** detail) {
  if (decoder == nullptr || (bytes == nullptr && size != 0)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  if (decoder->failed != ZANTRO_OK) return failureDetail(*decoder, detail);
  if (decoder->finished) return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  if (size == 0) return withDetail(ZANTRO_OK, nullptr, detail);
  const CallScope scope(&decoder->context);
  // The first byte tells the forms apart: no classic file starts with the framed signature's.
  if (decoder->form == kFormUndecided) {
    decoder->form = zantro::looksFramed(bytes, size) ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
  }
  const bool framed = decoder->form == ZANTRO_FORM_FRAMED;
  for (;;) {
    const bool weighed = headerRead(*decoder);
    CodecStatus status = CodecStatus::ok;
    const size_t took = framed ? decoder->framed.push(bytes, size, status)
                               : decoder->classic.push(bytes, size, status);
    bytes += took;
    size -= took;
    if (status != CodecStatus::ok) return fail(*decoder, publicStatus(status), detail);
    if (!weighed && headerRead(*decoder)) {
      const zantro_status fits = weighImage(*decoder);
      if (fits != ZANTRO_OK) return fail(*decoder, fits, detail);
      continue;  // what the header's bytes complete is read now, even with no bytes left
    }
    if (size == 0) break;
  }
  if (framed) {
    const CodecStatus status = decoder->framed.endPiece();
    if (status != CodecStatus::ok) return fail(*decoder, publicStatus(status), detail);
  }
  return withDetail(ZANTRO_OK, nullptr, detail);
}

zantro_status zantro_decoder_file_info(const zantro_decoder* decoder, zantro_file_info* info) {
  if (decoder == nullptr || !zantro::api::infoSizeFits(info)) {
    return ZANTRO_ERROR_INVALID_ARGUMENT;
  }
  if (decoder->failed != ZANTRO_OK) return decoder->failed;
  zantro_file_info told{};
  told.size = info->size;
  if (decoder->form == ZANTRO_FORM_FRAMED) {
    const zantro::FramedPushReader& frame = decoder->framed;
    if (!frame.factsKnown()) return ZANTRO_ERROR_NEED_INPUT;
    const zantro::FramedHeader& header = frame.header();
    told.width = header.width;
    told.height = header.height;
    told.level = header.level;
    told.form = ZANTRO_FORM_FRAMED;
    told.version_major = header.major;
    told.strip_coding =
        header.coding == zantro::kDenseStrips ? ZANTRO_CODING_DENSE : ZANTRO_CODING_CLASSIC;
    told.version_minor = frame.minor();
    told.strip_rows = header.stripRows;
    told.strips = header.strips;
    const zantro::MetadataBytes icc = frame.metadata(zantro::kIccProfile);
    const zantro::MetadataBytes exif = frame.metadata(zantro::kExif);
    const zantro::MetadataBytes xmp = frame.metadata(zantro::kXmp);
    told.metadata = zantro_metadata{icc.data, icc.size, exif.data, exif.size, xmp.data, xmp.size};
  } else {
    if (decoder->form != ZANTRO_FORM_CLASSIC || !decoder->classic.headerRead()) {
      return ZANTRO_ERROR_NEED_INPUT;
    }
    const zantro::FileHeader& header = decoder->classic.header();
    told.width = header.width;
    told.height = header.height;
    told.level = header.level;
    told.form = ZANTRO_FORM_CLASSIC;
  }
  std::memcpy(info, &told, info->size);
  return ZANTRO_OK;
}

zantro_status zantro_decoder_finish(zantro_decoder* decoder, const char** detail) {
  if (decoder == nullptr) return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  if (decoder->failed != ZANTRO_OK) return failureDetail(*decoder, detail);
  if (decoder->finished) return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  const CallScope scope(&decoder->context);
  CodecStatus status = CodecStatus::damaged;  // no byte at all is no file
  if (decoder->form == ZANTRO_FORM_FRAMED) {
    status = decoder->framed.finish();
  } else if (decoder->form == ZANTRO_FORM_CLASSIC) {
    status = decoder->classic.finish();
  }
  if (status != CodecStatus::ok) return fail(*decoder, publicStatus(status), detail);
  decoder->finished = true;
  return withDetail(ZANTRO_OK, nullptr, detail);
}

void zantro_decoder_free(zantro_decoder* decoder) {
  zantro::BlockObject<zantro_decoder> release(decoder);
}

}  // extern "C"
