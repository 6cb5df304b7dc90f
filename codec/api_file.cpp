// The public C API's open file: a compressed file's facts read once, and decoded from them.

#include <cstddef>
#include <cstdint>
#include <new>

#include "codec/api_support.h"
#include "zantro/zantro.h"

using zantro::api::OpenedFile;

// Keeps one compressed file open between calls. Opening checks the arguments, reads the file's
// facts into an OpenedFile on the heap and hands the caller that object as a handle. The two
// decode calls take no file bytes, only the handle, and work from what opening stored in it. They
// receive it as const and build their own context from the options of that call, so the options
// given at opening do not carry over. The handle ends with zantro_file_free.
struct zantro_file {
  OpenedFile opened;
};

namespace {

// The caller's options for a decoding of an open file; false for options no call accepts.
bool decodingOptions(const zantro_file* file, const zantro_options* options,
                     zantro_options& settings) {
  return file != nullptr && zantro::api::readOptions(options, settings);
}

}  // namespace

extern "C" {

zantro_status zantro_file_open(const uint8_t* data, size_t size, const zantro_options* options,
                               zantro_file_info* info, zantro_file** file, const char** detail) {
  using zantro::api::withDetail;
  zantro_options settings;
  // Tested on its own before the other arguments, so that the handle can be set to null first:
  // every later failure then leaves the caller with null.
  if (file == nullptr) return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  *file = nullptr;
  if (!zantro::api::infoSizeFits(info) || (data == nullptr && size != 0) ||
      !zantro::api::readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  zantro_file* const made = new (std::nothrow) zantro_file;
  if (made == nullptr) return withDetail(ZANTRO_ERROR_NO_MEMORY, nullptr, detail);
  OpenedFile& opened = made->opened;
  const zantro_status status = zantro::api::openFileFacts(data, size, settings, opened);
  // A refused size is still the header's: the caller may name the image it refused.
  if (status == ZANTRO_OK || status == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    zantro::api::fileFacts(opened, *info);
  }
  if (status != ZANTRO_OK) {
    // The detail is built from the opened facts, which live inside made, so this has to run before
    // the delete.
    const zantro_status told = zantro::api::openedDetail(status, opened, detail);
    delete made;
    return told;
  }
  *file = made;
  return withDetail(ZANTRO_OK, nullptr, detail);
}

zantro_status zantro_file_decode(const zantro_file* file, uint8_t* rgb, size_t stride,
                                 const zantro_options* options, const char** detail) {
  zantro_options settings;
  if (!decodingOptions(file, options, settings)) {
    return zantro::api::withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // Declared before the scope that points to it, so the context outlives the scope when the call
  // returns. It has to be prepared before the scope is entered.
  zantro::CallContext context;
  zantro::api::prepareContext(settings, context);
  const zantro::CallScope scope(&context);
  return zantro::api::decodeOpenedImage(file->opened, rgb, stride, settings, context, detail);
}

zantro_status zantro_file_decode_rows(const zantro_file* file, zantro_row_sink sink, void* user,
                                      const zantro_options* options, const char** detail) {
  zantro_options settings;
  if (sink == nullptr || !decodingOptions(file, options, settings)) {
    return zantro::api::withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  zantro::CallContext context;
  zantro::api::prepareContext(settings, context);
  const zantro::CallScope scope(&context);
  return zantro::api::decodeOpenedRows(file->opened, sink, user, settings, context, detail);
}

// Matches the plain new in zantro_file_open, and a null handle is harmless to delete.
void zantro_file_free(zantro_file* file) { delete file; }

}  // extern "C"
