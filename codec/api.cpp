// The public C API over the pipelines: argument checks, the caller's limits, statuses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec/api_support.h"
#include "codec/framed/framed_decoder.h"
#include "codec/framed/framed_encode.h"
#include "codec/image_limits.h"
#include "codec/pipeline/compress.h"
#include "codec/pipeline/decompress.h"
#include "zantro/zantro.h"

namespace {

using zantro::CodecStatus;
using zantro::CoderFault;
using zantro::api::OpenedFile;
using zantro::api::openedDetail;
using zantro::api::openFile;
using zantro::api::publicStatus;
using zantro::api::checkLevelAndSize;
using zantro::api::decodeOpenedImage;
using zantro::api::decodeOpenedRows;
using zantro::api::readOptions;
using zantro::api::rowsFitAddressSpace;
using zantro::api::strideFits;
using zantro::api::threadsFor;
using zantro::api::withDetail;

// Every status, in the order of its value: a new status is a new enum value and a row here,
// and the bindings build their own lists from this table through zantro_status_name.
struct StatusEntry {
  zantro_status status;
  const char* name;
  const char* text;
};

constexpr StatusEntry kStatuses[] = {
    {ZANTRO_OK, "ZANTRO_OK", "No error."},
    {ZANTRO_ERROR_INVALID_ARGUMENT, "ZANTRO_ERROR_INVALID_ARGUMENT",
     "An argument is invalid: a null pointer, a negative size or a bad option."},
    {ZANTRO_ERROR_UNSUPPORTED_LEVEL, "ZANTRO_ERROR_UNSUPPORTED_LEVEL",
     "The level is not supported: use 0, 1 or 2."},
    {ZANTRO_ERROR_UNSUPPORTED_SIZE, "ZANTRO_ERROR_UNSUPPORTED_SIZE",
     "The image size is outside the format's limits."},
    {ZANTRO_ERROR_DAMAGED, "ZANTRO_ERROR_DAMAGED",
     "The compressed data is damaged, truncated or not a Zantro file."},
    {ZANTRO_ERROR_NO_MEMORY, "ZANTRO_ERROR_NO_MEMORY", "Not enough memory."},
    {ZANTRO_ERROR_BUFFER_TOO_SMALL, "ZANTRO_ERROR_BUFFER_TOO_SMALL",
     "The pixel buffer's stride is smaller than a row of pixels."},
    {ZANTRO_ERROR_LIMIT_EXCEEDED, "ZANTRO_ERROR_LIMIT_EXCEEDED",
     "The image has more pixels than the caller's limit allows."},
    {ZANTRO_ERROR_CODER, "ZANTRO_ERROR_CODER", "The entropy coder refused its input."},
    {ZANTRO_ERROR_STOPPED, "ZANTRO_ERROR_STOPPED", "The caller's row sink stopped the decoding."},
    {ZANTRO_ERROR_CHECKSUM, "ZANTRO_ERROR_CHECKSUM",
     "The compressed data does not match its checksum: it is damaged."},
    {ZANTRO_ERROR_UNSUPPORTED_VERSION, "ZANTRO_ERROR_UNSUPPORTED_VERSION",
     "The file is of a newer format version than this library reads."},
    {ZANTRO_ERROR_NEED_INPUT, "ZANTRO_ERROR_NEED_INPUT",
     "More of the file is needed: the decoder has not yet been given what was asked."},
};
constexpr size_t kStatusCount = sizeof(kStatuses) / sizeof(kStatuses[0]);

constexpr bool rowsFollowValues() {
  for (size_t i = 0; i < kStatusCount; ++i) {
    if (static_cast<size_t>(kStatuses[i].status) != i) return false;
  }
  return true;
}
static_assert(rowsFollowValues(), "the status table must list every status in value order");

// The table's row for status; null for a value this version does not know.
const StatusEntry* statusEntry(zantro_status status) {
  const auto index = static_cast<size_t>(status);
  if (static_cast<int>(status) < 0 || index >= kStatusCount) return nullptr;
  return &kStatuses[index];
}

}  // namespace

extern "C" {

const char* zantro_status_text(zantro_status status) {
  const StatusEntry* const entry = statusEntry(status);
  return entry != nullptr ? entry->text : "Unknown status.";
}

const char* zantro_status_name(zantro_status status) {
  const StatusEntry* const entry = statusEntry(status);
  return entry != nullptr ? entry->name : nullptr;
}

int zantro_version_number(void) { return ZANTRO_VERSION_NUMBER; }

const char* zantro_version_string(void) { return ZANTRO_VERSION_STRING; }

void zantro_options_init(zantro_options* options) {
  if (options == nullptr) return;
  *options = zantro_options ZANTRO_OPTIONS_INIT;
}

zantro_status zantro_check_size(int32_t width, int32_t height) {
  return zantro::imageSizeSupported(width, height) ? ZANTRO_OK : ZANTRO_ERROR_UNSUPPORTED_SIZE;
}

zantro_status zantro_encode(const uint8_t* rgb, size_t stride, int32_t width, int32_t height,
                            int level, uint8_t** out, size_t* out_size) {
  return zantro_encode_ex(rgb, stride, width, height, level, nullptr, out, out_size, nullptr);
}

zantro_status zantro_encode_ex(const uint8_t* rgb, size_t stride, int32_t width, int32_t height,
                               int level, const zantro_options* options, uint8_t** out,
                               size_t* out_size, const char** detail) {
  if (out != nullptr) *out = nullptr;
  if (out_size != nullptr) *out_size = 0;
  zantro_options settings;
  if (out == nullptr || out_size == nullptr || width < 0 || height < 0 ||
      !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  const zantro_status fits = checkLevelAndSize(level, width, height);
  if (fits != ZANTRO_OK) return withDetail(fits, nullptr, detail);
  if (!strideFits(stride, width)) return withDetail(ZANTRO_ERROR_BUFFER_TOO_SMALL, nullptr, detail);
  const bool hasPixels = width > 0 && height > 0;
  if (hasPixels && (rgb == nullptr || !rowsFitAddressSpace(rgb, stride, width, height))) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }

  if (settings.form == ZANTRO_FORM_FRAMED) {
    if (settings.strip_coding == ZANTRO_CODING_DENSE && level != 0) {
      return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
    }
    const zantro::FramedHeader header = zantro::framedHeaderFor(
        width, height, level, settings.strip_rows, zantro::api::stripCodingOf(settings));
    zantro::MetadataBytes metadata[zantro::kMetadataKinds];
    zantro::api::metadataBytes(settings.metadata, metadata);
    CoderFault fault = nullptr;
    zantro::FramedFault where;
    const CodecStatus status =
        zantro::encodeFramed(rgb, stride, header, metadata, threadsFor(settings, width, height),
                             *out, *out_size, fault, where);
    return zantro::api::withFramedDetail(publicStatus(status), fault, where, header, detail);
  }
  // The encoder only reads the pixels; the row table is shared with the decoder's rows.
  zantro::PixelRows pixels;
  if (hasPixels && !zantro::viewPixelRows(pixels, const_cast<uint8_t*>(rgb), stride, height)) {
    return withDetail(ZANTRO_ERROR_NO_MEMORY, nullptr, detail);
  }
  CoderFault fault = nullptr;
  const CodecStatus status = zantro::compressPixels(pixels, width, height, level, *out, *out_size,
                                                    fault, threadsFor(settings, width, height));
  return withDetail(publicStatus(status), fault, detail);
}

void zantro_free(void* buffer) { std::free(buffer); }

zantro_status zantro_read_header(const uint8_t* data, size_t size, zantro_info* info) {
  if (info == nullptr || (data == nullptr && size != 0)) return ZANTRO_ERROR_INVALID_ARGUMENT;
  if (zantro::looksFramed(data, size)) {
    zantro::FramedFile frame;
    zantro::FramedFault where;
    const zantro_status status = publicStatus(zantro::readFramedHeader(data, size, frame, where));
    if (status != ZANTRO_OK) return status;
    *info = zantro_info{frame.header.width, frame.header.height, frame.header.level};
    return ZANTRO_OK;
  }
  zantro::FileHeader header;
  if (!zantro::readFileHeader(data, size, header)) return ZANTRO_ERROR_DAMAGED;
  info->width = header.width;
  info->height = header.height;
  info->level = header.level;
  return ZANTRO_OK;
}

zantro_status zantro_read_info(const uint8_t* data, size_t size, zantro_info* info) {
  return zantro_read_info_ex(data, size, nullptr, info);
}

zantro_status zantro_read_info_ex(const uint8_t* data, size_t size, const zantro_options* options,
                                  zantro_info* info) {
  zantro_options settings;
  if (info == nullptr || (data == nullptr && size != 0) || !readOptions(options, settings)) {
    return ZANTRO_ERROR_INVALID_ARGUMENT;
  }
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  if (status != ZANTRO_OK) return status;
  const zantro::FileHeader& header = file.classic;
  *info = zantro_info{header.width, header.height, header.level};
  return ZANTRO_OK;
}

zantro_status zantro_decode(const uint8_t* data, size_t size, uint8_t* rgb, size_t stride) {
  return zantro_decode_ex(data, size, rgb, stride, nullptr, nullptr);
}

zantro_status zantro_decode_ex(const uint8_t* data, size_t size, uint8_t* rgb, size_t stride,
                               const zantro_options* options, const char** detail) {
  zantro_options settings;
  if ((data == nullptr && size != 0) || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  if (status != ZANTRO_OK) return openedDetail(status, file, detail);
  return decodeOpenedImage(file, rgb, stride, settings, detail);
}

zantro_status zantro_decode_rows(const uint8_t* data, size_t size, zantro_row_sink sink,
                                 void* user, const zantro_options* options, const char** detail) {
  zantro_options settings;
  if ((data == nullptr && size != 0) || sink == nullptr || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  if (status != ZANTRO_OK) return openedDetail(status, file, detail);
  return decodeOpenedRows(file, sink, user, settings, detail);
}

}  // extern "C"
