/*
 * Stands between the public C calls and the codec: it checks the caller's options, opens a
 * compressed file of either form, decodes it and words the outcome. readOptions yields a complete
 * set of options, whose callbacks prepareContext hands to the call's context. openFile fills an
 * OpenedFile, which decodeOpenedImage and decodeOpenedRows read without changing it. A decoder's
 * result then goes through publicStatus, withDetail or withFramedDetail, and last finishedCall,
 * which can still turn success into a stop.
 */
#include "codec/api_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <cstring>

#include "codec/framed/framed_decoder.h"
#include "codec/image_limits.h"
#include "codec/pipeline/decompress.h"

namespace zantro::api {
namespace {

// Below this many pixels an image is coded on the caller's thread alone: starting and joining
// threads would cost more than they share out.
constexpr int64_t kMinPixelsForThreads = int64_t{1} << 15;
// The host hears of progress about once per this many bytes of pixels.
constexpr size_t kProgressStepBytes = size_t{1} << 20;
// Room for a detail that names a strip and its rows.
constexpr size_t kDetailBytes = 256;

// The offset is measured in base, the library's own struct, and compared with the size the caller
// states. A field at offset 8 that is 8 bytes long needs a size of at least 16; with 12 it is cut
// short and counts as absent.
template <typename Field>
bool callerHas(const zantro_options* given, const Field& field, const zantro_options& base) {
  const size_t end =
      static_cast<size_t>(reinterpret_cast<const char*>(&field) -
                          reinterpret_cast<const char*>(&base)) + sizeof(Field);
  return given->size >= end;
}

// A null pointer is accepted only beside a size of 0, and a block of exactly
// ZANTRO_MAX_METADATA_BYTES still passes.
bool metadataSound(const zantro_metadata* metadata) {
  if (metadata == nullptr) return true;
  const size_t sizes[] = {metadata->icc_profile_size, metadata->exif_size, metadata->xmp_size};
  const uint8_t* const bytes[] = {metadata->icc_profile, metadata->exif, metadata->xmp};
  for (int k = 0; k < 3; ++k) {
    if (sizes[k] > ZANTRO_MAX_METADATA_BYTES || (sizes[k] != 0 && bytes[k] == nullptr)) {
      return false;
    }
  }
  return true;
}

// The OR of the sizes is non-zero as soon as one of them is; the pointers play no part.
bool hasMetadata(const zantro_metadata* metadata) {
  return metadata != nullptr &&
         (metadata->icc_profile_size | metadata->exif_size | metadata->xmp_size) != 0;
}

// The coder's own failed allocations are the host's memory running out, like any other.
zantro_status settledStatus(zantro_status status, CoderFault fault) {
  // Faults are compared by their text, and only under ZANTRO_ERROR_CODER; a null fault leaves the
  // status as it is.
  if (status == ZANTRO_ERROR_CODER && fault != nullptr &&
      (std::strcmp(fault, kFaultModelMemory) == 0 || std::strcmp(fault, kFaultBufferMemory) == 0)) {
    return ZANTRO_ERROR_NO_MEMORY;
  }
  return status;
}

}  // namespace

// options holds the defaults first and takes the caller's fields one by one, so after a false
// return it may be partly overwritten and must not be used.
bool readOptions(const zantro_options* given, zantro_options& options, bool alwaysFramed) {
  zantro_options_init(&options);
  if (given == nullptr) return true;
  // The size must at least cover a size_t, and one larger than this library's struct is refused,
  // since it would announce fields this code cannot read.
  if (given->size < sizeof(size_t) || given->size > sizeof(zantro_options)) return false;
  // Fields past the caller's size keep their defaults, so that a caller built against an
  // older header stays valid.
  if (callerHas(given, options.max_pixels, options)) options.max_pixels = given->max_pixels;
  if (callerHas(given, options.threads, options)) options.threads = given->threads;
  if (callerHas(given, options.form, options)) options.form = given->form;
  if (callerHas(given, options.strip_rows, options)) options.strip_rows = given->strip_rows;
  if (callerHas(given, options.metadata, options)) options.metadata = given->metadata;
  if (callerHas(given, options.strip_coding, options)) {
    options.strip_coding = given->strip_coding;
  }
  // One test decides for both fields, so a callback is never taken without the user pointer that
  // belongs to it. The allocator and the runner below follow the same rule.
  if (callerHas(given, options.progress_user, options)) {
    options.progress = given->progress;
    options.progress_user = given->progress_user;
  }
  if (callerHas(given, options.alloc_opaque, options)) {
    options.alloc = given->alloc;
    options.free = given->free;
    options.alloc_opaque = given->alloc_opaque;
  }
  if (callerHas(given, options.runner_opaque, options)) {
    options.runner = given->runner;
    options.runner_opaque = given->runner_opaque;
  }
  // An allocator comes whole: blocks from alloc go back to free.
  if ((options.alloc == nullptr) != (options.free == nullptr)) return false;
  // This comes before the checks on form: the caller's own value is then never judged, and dense
  // coding and metadata get past the refusals meant for classic files.
  if (alwaysFramed) options.form = ZANTRO_FORM_FRAMED;
  if (options.form != ZANTRO_FORM_CLASSIC && options.form != ZANTRO_FORM_FRAMED) return false;
  if (options.strip_coding != ZANTRO_CODING_CLASSIC && options.strip_coding != ZANTRO_CODING_DENSE) {
    return false;
  }
  if (options.form == ZANTRO_FORM_CLASSIC && options.strip_coding != ZANTRO_CODING_CLASSIC) {
    return false;
  }
  if (options.form == ZANTRO_FORM_CLASSIC && hasMetadata(options.metadata)) return false;
  return options.threads >= 0 && options.strip_rows >= 0 && metadataSound(options.metadata);
}

void prepareContext(const zantro_options& options, CallContext& context) {
  context.alloc = options.alloc;
  context.release = options.free;
  context.allocOpaque = options.alloc_opaque;
  context.runner = options.runner;
  context.runnerOpaque = options.runner_opaque;
  context.progress = options.progress;
  context.progressUser = options.progress_user;
}

void progressOver(CallContext& context, int32_t width, int32_t height, bool strips) {
  context.rowsTotal = height;
  // A width of 0 counts as 1 to keep the division below from dividing by zero. At three bytes a
  // pixel, a width of 1000 gives 1048576 / 3000 = 349 rows a step; a row longer than the step
  // would give 0, which the clamp raises to 1.
  const size_t rowBytes = pixelRowBytes(width > 0 ? width : 1);
  // Strips are told each, however small; a classic file's rows a band of about 1 MiB at a time.
  context.rowsStep = strips ? 1
                            : static_cast<int32_t>(std::clamp<size_t>(
                                  kProgressStepBytes / rowBytes, 1, static_cast<size_t>(INT32_MAX)));
  context.stripsReport = strips;
}

// A failed status returns at once, so the detail already set for it stays and no final progress is
// told.
zantro_status finishedCall(zantro_status status, CallContext& context, const char** detail) {
  if (status != ZANTRO_OK) return status;
  // The last rows of a pass that reports nothing on its way (the low bits' last pass).
  if (context.progress != nullptr) tellRows(context, context.rowsTotal);
  // The flag is read after the last report, so a stop the host asks for during that report still
  // counts.
  return context.stop.load() ? withDetail(ZANTRO_ERROR_STOPPED, nullptr, detail) : status;
}

// The product is taken in 64 bits so that large sides cannot overflow it. An image of 256 x 128
// has exactly 32768 pixels and gets the threads asked for; 255 x 128 is coded on one.
int32_t threadsFor(const zantro_options& options, int32_t width, int32_t height) {
  const int64_t pixels = int64_t{width} * height;
  return pixels >= kMinPixelsForThreads && options.threads > 1 ? options.threads : 1;
}

// The switch has no default: coderError, like a value outside the enumeration, falls through to
// ZANTRO_ERROR_CODER at the end.
zantro_status publicStatus(CodecStatus status) {
  switch (status) {
    case CodecStatus::ok:
      return ZANTRO_OK;
    case CodecStatus::noMemory:
      return ZANTRO_ERROR_NO_MEMORY;
    case CodecStatus::damaged:
      return ZANTRO_ERROR_DAMAGED;
    case CodecStatus::stopped:
      return ZANTRO_ERROR_STOPPED;
    case CodecStatus::checksum:
      return ZANTRO_ERROR_CHECKSUM;
    case CodecStatus::newerVersion:
      return ZANTRO_ERROR_UNSUPPORTED_VERSION;
    case CodecStatus::outputFull:
      return ZANTRO_ERROR_BUFFER_TOO_SMALL;
    case CodecStatus::coderError:
      break;
  }
  return ZANTRO_ERROR_CODER;
}

// The level is judged first, so a call with both a bad level and a bad size reports the level.
zantro_status checkLevelAndSize(int level, int32_t width, int32_t height) {
  if (level < ZANTRO_MIN_LEVEL || level > ZANTRO_MAX_LEVEL) return ZANTRO_ERROR_UNSUPPORTED_LEVEL;
  if (!imageSizeSupported(width, height)) return ZANTRO_ERROR_UNSUPPORTED_SIZE;
  return ZANTRO_OK;
}

bool strideFits(size_t stride, int32_t width) {
  return stride >= pixelRowBytes(width);
}

// The last row counts only its pixels, not a full stride: width 100, height 10 and stride 320
// reach 9 x 320 + 300 = 3180 bytes. With a height of 0 the subtraction would wrap round, so
// callers rule that out beforehand.
bool rowsFitAddressSpace(const uint8_t* rgb, size_t stride, int32_t width, int32_t height) {
  size_t span = 0;
  uintptr_t end = 0;
  return !__builtin_mul_overflow(stride, static_cast<size_t>(height) - 1, &span) &&
         !__builtin_add_overflow(span, pixelRowBytes(width), &span) &&
         span <= static_cast<size_t>(PTRDIFF_MAX) &&
         !__builtin_add_overflow(reinterpret_cast<uintptr_t>(rgb), span, &end);
}

zantro_status withDetail(zantro_status status, CoderFault fault, const char** detail) {
  // The coder's failed allocation keeps the coder's own words as its detail, so that the
  // command can still report it as the coder does.
  const bool coderWords = status == ZANTRO_ERROR_CODER && fault != nullptr;
  // This must follow coderWords, because it may replace the ZANTRO_ERROR_CODER that coderWords
  // tests for.
  status = settledStatus(status, fault);
  // Success sets *detail to null, so no text from an earlier call remains there.
  if (detail != nullptr) {
    *detail = status == ZANTRO_OK ? nullptr : coderWords ? fault : zantro_status_text(status);
  }
  return status;
}

zantro_status withFramedDetail(zantro_status status, CoderFault fault, const FramedFault& where,
                               const FramedHeader& header, const char** detail) {
  const bool coderWords = status == ZANTRO_ERROR_CODER && fault != nullptr;
  // A stop is the caller's, not a strip's.
  if (detail == nullptr || status == ZANTRO_OK || status == ZANTRO_ERROR_STOPPED) {
    return withDetail(status, fault, detail);
  }
  status = settledStatus(status, fault);
  // The coder's own message comes first, then the sentence of the framed fault, and the general
  // text of the status only when neither exists.
  const char* const sentence = coderWords            ? fault
                               : where.what != nullptr ? where.what
                                                       : zantro_status_text(status);
  // An index outside the header's strips, negative ones included, has no rows to name, so the
  // sentence goes out alone.
  if (where.strip < 0 || where.strip >= header.strips) {
    *detail = sentence;
    return status;
  }
  // The buffer outlives the call because *detail points into it. Each thread has its own, and the
  // next strip fault worded on the same thread overwrites the text, so a caller who wants to keep
  // it must copy it first.
  thread_local char text[kDetailBytes];
  // Both ends of the range are included, hence the minus one: a first row of 64 and a count of 64
  // read "rows 64 to 127".
  const int32_t first = stripFirstRow(header, where.strip);
  std::snprintf(text, sizeof text, "Strip %d (rows %d to %d): %s", where.strip, first,
                first + stripRowCount(header, where.strip) - 1, sentence);
  *detail = text;
  return status;
}

// Only the pointer to the data is kept, so the bytes must stay in place as long as file is used.
// The header comes first, then the caller's limit, then a framed file's index, so an image over
// the limit is refused before its index is read.
zantro_status openFile(const uint8_t* data, size_t size, const zantro_options& options,
                       OpenedFile& file) {
  file.data = data;
  file.size = size;
  file.framed = looksFramed(data, size);
  CodecStatus status = CodecStatus::ok;
  if (file.framed) {
    status = readFramedHeader(data, size, file.frame, file.where);
    const FramedHeader& h = file.frame.header;
    // FileHeader takes height before width. The copy gives both forms one place for size and
    // level, and is made before status is looked at, so it means something only if the header was
    // read well.
    file.classic = FileHeader{h.level, h.height, h.width};
  } else {
    status = readImageHeader(data, size, file.classic);
  }
  if (status != CodecStatus::ok) return publicStatus(status);
  // Each side is widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits. A
  // max_pixels of 0 sets no limit, and an image exactly at the limit passes.
  const uint64_t pixels =
      static_cast<uint64_t>(file.classic.width) * static_cast<uint64_t>(file.classic.height);
  if (options.max_pixels != 0 && pixels > options.max_pixels) return ZANTRO_ERROR_LIMIT_EXCEEDED;
  if (file.framed) return publicStatus(readFramedIndex(file.frame, file.where));
  return ZANTRO_OK;
}

zantro_status openedDetail(zantro_status status, const OpenedFile& file, const char** detail) {
  // The limit is the caller's and not a fault in the file, so it gets the plain sentence even for
  // a framed file.
  if (!file.framed || status == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    return withDetail(status, nullptr, detail);
  }
  return withFramedDetail(status, nullptr, file.where, file.frame.header, detail);
}

zantro_status openFileFacts(const uint8_t* data, size_t size, const zantro_options& options,
                            OpenedFile& file) {
  zantro_status status = openFile(data, size, options, file);
  // The walk needs the index that openFile has read, so it runs only after success; fileFacts
  // later reports the metadata it finds.
  if (status == ZANTRO_OK && file.framed) {
    status = publicStatus(walkFramedChunks(file.frame, ChunkWalk::metadata, file.where));
  }
  return status;
}

// The caller's struct must reach at least up to form. The upper bound keeps the copy in fileFacts
// inside its source.
bool infoSizeFits(const zantro_file_info* info) {
  return info != nullptr && info->size >= offsetof(zantro_file_info, form) &&
         info->size <= sizeof(zantro_file_info);
}

void fileFacts(const OpenedFile& file, zantro_file_info& info) {
  // The facts are gathered in a full, zeroed struct, so for a classic file the fields that only
  // framed files have come out as zero or null.
  zantro_file_info told{};
  // The copy at the end covers this field too, so the caller's size is carried over to survive it.
  told.size = info.size;
  told.width = file.classic.width;
  told.height = file.classic.height;
  told.level = file.classic.level;
  told.form = file.framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC;
  if (file.framed) {
    const FramedFile& frame = file.frame;
    told.version_major = frame.header.major;
    told.strip_coding = frame.header.coding == kDenseStrips ? ZANTRO_CODING_DENSE
                                                            : ZANTRO_CODING_CLASSIC;
    told.version_minor = frame.minor;
    told.strip_rows = frame.header.stripRows;
    told.strips = frame.header.strips;
    told.metadata.icc_profile = frame.metadata[kIccProfile].data;
    told.metadata.icc_profile_size = frame.metadata[kIccProfile].size;
    told.metadata.exif = frame.metadata[kExif].data;
    told.metadata.exif_size = frame.metadata[kExif].size;
    told.metadata.xmp = frame.metadata[kXmp].data;
    told.metadata.xmp_size = frame.metadata[kXmp].size;
  }
  std::memcpy(&info, &told, info.size);
}

zantro_status decodeOpenedImage(const OpenedFile& file, uint8_t* rgb, size_t stride,
                                const zantro_options& options, CallContext& context,
                                const char** detail) {
  const FileHeader& header = file.classic;
  progressOver(context, header.width, header.height, file.framed);
  if (!strideFits(stride, header.width)) {
    return withDetail(ZANTRO_ERROR_BUFFER_TOO_SMALL, nullptr, detail);
  }
  // An image without pixels may come with a null rgb, though its stride is still checked. This
  // test also guarantees the height of at least 1 that rowsFitAddressSpace needs.
  const bool hasPixels = header.width > 0 && header.height > 0;
  if (hasPixels && (rgb == nullptr || !rowsFitAddressSpace(rgb, stride, header.width, header.height))) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  const int32_t threads = threadsFor(options, header.width, header.height);
  CoderFault fault = nullptr;
  if (file.framed) {
    // The walk fills the file's metadata: each decoding walks its own copy, so that one open
    // file may be decoded on several threads at once.
    FramedFile frame = file.frame;
    FramedFault where;
    CodecStatus decoded = walkFramedChunks(frame, ChunkWalk::whole, where);
    if (decoded == CodecStatus::ok) {
      decoded = decodeFramedImage(frame, rgb, stride, threads, fault, where);
    }
    // The detail is settled before finishedCall runs, so a stop found there replaces the null
    // detail of a success.
    return finishedCall(withFramedDetail(publicStatus(decoded), fault, where, frame.header, detail),
                        context, detail);
  }
  PixelRows pixels;
  if (hasPixels && !viewPixelRows(pixels, rgb, stride, header.height)) {
    return withDetail(ZANTRO_ERROR_NO_MEMORY, nullptr, detail);
  }
  const CodecStatus decoded = decompressPixels(file.data, file.size, header, pixels, fault, threads);
  return finishedCall(withDetail(publicStatus(decoded), fault, detail), context, detail);
}

zantro_status decodeOpenedRows(const OpenedFile& file, zantro_row_sink sink, void* user,
                               const zantro_options& options, CallContext& context,
                               const char** detail) {
  const FileHeader& header = file.classic;
  progressOver(context, header.width, header.height, file.framed);
  // The struct lives on this function's stack and rows holds its address; that works because
  // decoding ends before the function returns.
  struct CallerSink {
    zantro_row_sink sink;
    void* user;
  } caller{sink, user};
  RowSink rows;
  rows.take = [](void* callerSink, const uint8_t* rgb, size_t stride, int32_t first,
                 int32_t count) {
    const CallerSink& to = *static_cast<const CallerSink*>(callerSink);
    // The public sink returns 0 to go on, while take returns true for it, so a non-zero answer
    // from the caller becomes a refusal of the band.
    return to.sink(to.user, rgb, stride, first, count) == 0;
  };
  rows.user = &caller;
  CoderFault fault = nullptr;
  const int32_t threads = threadsFor(options, header.width, header.height);
  if (file.framed) {
    FramedFile frame = file.frame;
    FramedFault where;
    CodecStatus decoded = walkFramedChunks(frame, ChunkWalk::whole, where);
    if (decoded == CodecStatus::ok) {
      // The range starts at row 0 and spans the full height, so the sink is offered the whole
      // image.
      decoded = decodeFramedRows(frame, 0, header.height, rows, threads, fault, where);
    }
    return finishedCall(withFramedDetail(publicStatus(decoded), fault, where, frame.header, detail),
                        context, detail);
  }
  const CodecStatus decoded = decompressToSink(file.data, file.size, header, rows, fault, threads);
  return finishedCall(withDetail(publicStatus(decoded), fault, detail), context, detail);
}

}  // namespace zantro::api

namespace zantro::api {
void metadataBytes(const zantro_metadata* metadata, MetadataBytes* bytes) {
  // Clearing all kinds first leaves them empty for a null metadata. bytes must have room for
  // kMetadataKinds entries, and those filled below point at the caller's blocks, which must
  // outlive them.
  for (int k = 0; k < kMetadataKinds; ++k) bytes[k] = MetadataBytes{};
  if (metadata == nullptr) return;
  bytes[kIccProfile] = MetadataBytes{metadata->icc_profile, metadata->icc_profile_size};
  bytes[kExif] = MetadataBytes{metadata->exif, metadata->exif_size};
  bytes[kXmp] = MetadataBytes{metadata->xmp, metadata->xmp_size};
}
}  // namespace zantro::api
