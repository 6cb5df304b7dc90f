// The public C API over the pipelines: argument checks, the caller's limits, statuses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/call_memory.h"
#include "codec/api_support.h"
#include "codec/framed/framed_decoder.h"
#include "codec/framed/framed_encode.h"
#include "codec/image_limits.h"
#include "codec/pipeline/compress.h"
#include "codec/pipeline/decompress.h"
#include "zantro/zantro.h"

namespace {

using zantro::CallContext;
using zantro::CallScope;
using zantro::CodecStatus;
using zantro::api::finishedCall;
using zantro::api::prepareContext;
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
  // Equal to the row's own index in kStatuses, which lets statusEntry index the table without a
  // search.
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
    {ZANTRO_ERROR_STOPPED, "ZANTRO_ERROR_STOPPED",
     "The caller stopped the call: its row sink, byte sink or progress callback said stop."},
    {ZANTRO_ERROR_CHECKSUM, "ZANTRO_ERROR_CHECKSUM",
     "The compressed data does not match its checksum: it is damaged."},
    {ZANTRO_ERROR_UNSUPPORTED_VERSION, "ZANTRO_ERROR_UNSUPPORTED_VERSION",
     "The file is of a newer format version than this library reads."},
    {ZANTRO_ERROR_NEED_INPUT, "ZANTRO_ERROR_NEED_INPUT",
     "More of the file is needed: the decoder has not yet been given what was asked."},
};
constexpr size_t kStatusCount = sizeof(kStatuses) / sizeof(kStatuses[0]);

// The options of the first release, up to metadata: all that a program built before
// zantro_options_init_size knows of.
constexpr size_t kFirstOptionsBytes = offsetof(zantro_options, metadata) + sizeof(void*);

// Runs at compile time. A row out of place, or one left out before the last, shifts the values
// against the indexes and stops the build, because statusEntry would otherwise return another
// status's text.
constexpr bool rowsFollowValues() {
  for (size_t i = 0; i < kStatusCount; ++i) {
    if (static_cast<size_t>(kStatuses[i].status) != i) return false;
  }
  return true;
}
static_assert(rowsFollowValues(), "the status table must list every status in value order");

// The table's row for status; null for a value this version does not know.
const StatusEntry* statusEntry(zantro_status status) {
  // A C caller can pass any integer as the enum, so both ends are tested before the table is
  // indexed. With the 13 rows here, 12 gives the last row, and 13 or -1 gives null.
  const auto index = static_cast<size_t>(status);
  if (static_cast<int>(status) < 0 || index >= kStatusCount) return nullptr;
  return &kStatuses[index];
}

// zantro_encode_ex and zantro_encode_into: the file in a new block, or (fixed) in the caller's
// into of capacity bytes. On failure file is null and size 0.
zantro_status encodeImage(const uint8_t* rgb, size_t stride, int32_t width, int32_t height,
                          int level, const zantro_options* options, bool fixed, uint8_t* into,
                          size_t capacity, uint8_t*& file, size_t& size, const char** detail) {
  // Both are references to the caller's variables and are cleared before the first check, so each
  // early return below leaves null and 0 behind.
  file = nullptr;
  size = 0;
  zantro_options settings;
  // Negative sizes are caught here, ahead of checkLevelAndSize, and so are reported as an invalid
  // argument rather than as an unsupported size.
  if (width < 0 || height < 0 || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  const zantro_status fits = checkLevelAndSize(level, width, height);
  if (fits != ZANTRO_OK) return withDetail(fits, nullptr, detail);
  if (!strideFits(stride, width)) return withDetail(ZANTRO_ERROR_BUFFER_TOO_SMALL, nullptr, detail);
  // An image with a zero side has no pixels to read, so a null rgb is accepted for it; the
  // address-space check and the row table are skipped as well.
  const bool hasPixels = width > 0 && height > 0;
  if (hasPixels && (rgb == nullptr || !rowsFitAddressSpace(rgb, stride, width, height))) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // Dense strips are coded at level 0 alone.
  if (settings.form == ZANTRO_FORM_FRAMED && settings.strip_coding == ZANTRO_CODING_DENSE &&
      level != 0) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // No file is shorter than a classic header: an empty buffer holds none.
  if (fixed && into == nullptr) return withDetail(ZANTRO_ERROR_BUFFER_TOO_SMALL, nullptr, detail);
  const bool framed = settings.form == ZANTRO_FORM_FRAMED;
  CallContext context;
  // The context is filled from the options first, then given the image's size for progress, and
  // only then put in force by the scope. It is declared before the scope, so it outlives it on
  // every return path.
  prepareContext(settings, context);
  zantro::api::progressOver(context, width, height, framed);
  const CallScope scope(&context);
  const int32_t threads = threadsFor(settings, width, height);
  zantro_status status = ZANTRO_OK;
  CoderFault fault = nullptr;
  if (framed) {
    // Kept in a variable because it is needed twice: to code the file and, afterwards, to word the
    // detail of a failure.
    const zantro::FramedHeader header = zantro::framedHeaderFor(
        width, height, level, settings.strip_rows, zantro::api::stripCodingOf(settings));
    zantro::MetadataBytes metadata[zantro::kMetadataKinds];
    zantro::api::metadataBytes(settings.metadata, metadata);
    zantro::FramedFault where;
    // One call serves both destinations. For a new block, into is null and capacity 0; the classic
    // branch below chooses between two functions instead.
    const CodecStatus coded = zantro::encodeFramed(rgb, stride, header, metadata, threads, file,
                                                   size, fault, where, into, capacity);
    status = zantro::api::withFramedDetail(publicStatus(coded), fault, where, header, detail);
  } else {
    // The encoder only reads the pixels; the row table is shared with the decoder's rows.
    zantro::PixelRows pixels;
    // This makes a table of row pointers into the caller's own memory, so rgb must stay valid
    // until the call ends. Returning here leaks nothing, since file is still null.
    if (hasPixels && !zantro::viewPixelRows(pixels, const_cast<uint8_t*>(rgb), stride, height)) {
      return withDetail(ZANTRO_ERROR_NO_MEMORY, nullptr, detail);
    }
    // The fixed variant is not handed file at all, so that pointer stays null and only size
    // reports the result.
    const CodecStatus coded =
        fixed ? zantro::compressPixelsInto(pixels, width, height, level, into, capacity, size,
                                           fault, threads)
              : zantro::compressPixels(pixels, width, height, level, file, size, fault, threads);
    status = withDetail(publicStatus(coded), fault, detail);
  }
  // The host may say stop at the last row: the work is done, but the call still stops.
  status = finishedCall(status, context, detail);
  // Reached with a finished file too, when coding succeeded but the stop check changed the status.
  // The block is then released here, since the caller gets a null pointer and could not free it.
  if (status != ZANTRO_OK) {
    // In fixed mode the bytes lie in the caller's buffer, which is not this function's to release.
    if (!fixed) zantro::releaseBlock(file);
    file = nullptr;
    size = 0;
  }
  return status;
}

}  // namespace

extern "C" {

// The text is a string constant and must not be freed. The result is never null, so it can be
// printed for any value.
const char* zantro_status_text(zantro_status status) {
  const StatusEntry* const entry = statusEntry(status);
  return entry != nullptr ? entry->text : "Unknown status.";
}

// Unlike the text, an unknown value gives null here. A binding can therefore count up from 0 and
// stop at the first null to collect every status.
const char* zantro_status_name(zantro_status status) {
  const StatusEntry* const entry = statusEntry(status);
  return entry != nullptr ? entry->name : nullptr;
}

int zantro_version_number(void) { return ZANTRO_VERSION_NUMBER; }

const char* zantro_version_string(void) { return ZANTRO_VERSION_STRING; }

// The name in parentheses: the header's macro of the same name sends callers to the sized call.
void(zantro_options_init)(zantro_options* options) {
  // Writes no further than the end of the metadata field, so a program compiled with the shorter
  // struct has nothing after it overwritten. Fields beyond that point are left as they were.
  zantro_options_init_size(options, kFirstOptionsBytes);
}

void zantro_options_init_size(zantro_options* options, size_t size) {
  // Null, a size too small to hold a size_t, or one larger than this library's struct leaves the
  // options untouched. Copying more than sizeof(zantro_options) would read past the end of
  // defaults.
  if (options == nullptr || size < sizeof(size_t) || size > sizeof(zantro_options)) return;
  const zantro_options defaults = ZANTRO_OPTIONS_INIT;
  std::memcpy(options, &defaults, size);
  // The copied defaults carry this library's own size, so it is replaced with the caller's, which
  // records how many bytes of the struct were really set.
  options->size = size;
}

// Looks at the dimensions alone; the encoding calls test the level together with the size.
zantro_status zantro_check_size(int32_t width, int32_t height) {
  return zantro::imageSizeSupported(width, height) ? ZANTRO_OK : ZANTRO_ERROR_UNSUPPORTED_SIZE;
}

zantro_status zantro_encode(const uint8_t* rgb, size_t stride, int32_t width, int32_t height,
                            int level, uint8_t** out, size_t* out_size) {
  // Null options and null detail: the short form shares every check with the extended one.
  return zantro_encode_ex(rgb, stride, width, height, level, nullptr, out, out_size, nullptr);
}

zantro_status zantro_encode_ex(const uint8_t* rgb, size_t stride, int32_t width, int32_t height,
                               int level, const zantro_options* options, uint8_t** out,
                               size_t* out_size, const char** detail) {
  // Each output that exists is cleared even when the other is null and the call is about to be
  // refused, so the caller never keeps an old pointer or size from before the call.
  if (out != nullptr) *out = nullptr;
  if (out_size != nullptr) *out_size = 0;
  if (out == nullptr || out_size == nullptr) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // The outputs are passed by reference, so encodeImage writes straight into the caller's
  // variables and also resets them on failure.
  return encodeImage(rgb, stride, width, height, level, options, false, nullptr, 0, *out,
                     *out_size, detail);
}

zantro_status zantro_encode_into(const uint8_t* rgb, size_t stride, int32_t width,
                                 int32_t height, int level, const zantro_options* options,
                                 uint8_t* out, size_t capacity, size_t* written,
                                 const char** detail) {
  if (written != nullptr) *written = 0;
  // A null buffer with capacity 0 passes this test. If the other arguments are valid, encodeImage
  // then answers that the buffer is too small, not that an argument is invalid.
  if (written == nullptr || (out == nullptr && capacity != 0)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // Only fills the parameter that the block-returning calls use; here the result is the bytes in
  // out and the count in written.
  uint8_t* file = nullptr;
  return encodeImage(rgb, stride, width, height, level, options, true, out, capacity, file,
                     *written, detail);
}

// Returns 0 for arguments it refuses and for a bound that does not fit size_t, so 0 means there is
// no usable bound. Pass the same level and options as to the encoding call, since form, strips and
// metadata all enter into the result.
size_t zantro_encode_bound(int32_t width, int32_t height, int level,
                           const zantro_options* options) {
  zantro_options settings;
  if (width < 0 || height < 0 || !readOptions(options, settings) ||
      checkLevelAndSize(level, width, height) != ZANTRO_OK) {
    return 0;
  }
  // Computed in 64 bits whatever the platform, so that the last line can compare it with SIZE_MAX
  // before narrowing. With a 32-bit size_t, a bound of 4294967296 gives 0 instead of wrapping.
  uint64_t bound = 0;
  if (settings.form == ZANTRO_FORM_FRAMED) {
    zantro::MetadataBytes metadata[zantro::kMetadataKinds];
    zantro::api::metadataBytes(settings.metadata, metadata);
    bound = zantro::framedFileBound(
        zantro::framedHeaderFor(width, height, level, settings.strip_rows,
                                zantro::api::stripCodingOf(settings)),
        metadata);
  } else {
    bound = zantro::classicFileBound(width, height, level);
  }
  return bound <= SIZE_MAX ? static_cast<size_t>(bound) : 0;
}

// Blocks from zantro_encode and zantro_encode_ex must come back here and not go to the C library's
// free; this is the same release that encodeImage uses for a failed file.
void zantro_free(void* buffer) { zantro::releaseBlock(buffer); }

zantro_status zantro_read_header(const uint8_t* data, size_t size, zantro_info* info) {
  if (info == nullptr || (data == nullptr && size != 0)) return ZANTRO_ERROR_INVALID_ARGUMENT;
  // The form is settled from the bytes first, because each form has its own header reader. No
  // options are taken, so no limit of the caller's is applied here.
  if (zantro::looksFramed(data, size)) {
    zantro::FramedFile frame;
    zantro::FramedFault where;
    // The position of the fault is dropped, as this call has no detail to return it in.
    const zantro_status status = publicStatus(zantro::readFramedHeader(data, size, frame, where));
    if (status != ZANTRO_OK) return status;
    *info = zantro_info{frame.header.width, frame.header.height, frame.header.level};
    return ZANTRO_OK;
  }
  zantro::FileHeader header;
  // The classic reader only says yes or no, so every failure of it becomes the one damaged status.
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
  CallContext context;
  prepareContext(settings, context);
  // In force before the file is opened, so the opening already runs under the caller's context.
  const CallScope scope(&context);
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  // Returns before info is written, so on failure the caller's struct keeps its old contents.
  if (status != ZANTRO_OK) return status;
  // Read without asking which form the file has: once openFile has succeeded, the dimensions and
  // level are taken from this header either way.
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
  // Only the input and the options are checked here. The pixel buffer and its stride go on
  // unchecked to decodeOpenedImage, which has the opened file to hold them against.
  if ((data == nullptr && size != 0) || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  CallContext context;
  prepareContext(settings, context);
  const CallScope scope(&context);
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  // The opened file is passed along with the status, so that the detail can draw on what was
  // recorded in it before the failure.
  if (status != ZANTRO_OK) return openedDetail(status, file, detail);
  return decodeOpenedImage(file, rgb, stride, settings, context, detail);
}

zantro_status zantro_decode_rows(const uint8_t* data, size_t size, zantro_row_sink sink,
                                 void* user, const zantro_options* options, const char** detail) {
  zantro_options settings;
  // The sink is the only place the rows can go, so a null one is refused before the file is looked
  // at. The user pointer is passed on without being examined and may be null.
  if ((data == nullptr && size != 0) || sink == nullptr || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  CallContext context;
  prepareContext(settings, context);
  const CallScope scope(&context);
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  if (status != ZANTRO_OK) return openedDetail(status, file, detail);
  // Opening is the same as in zantro_decode_ex and only the destination differs, so a change to
  // the steps above usually belongs in both functions.
  return decodeOpenedRows(file, sink, user, settings, context, detail);
}

}  // extern "C"
