// The public C API's calls for what only framed files have or need: the file's form, strips
// and metadata, a range of rows, and the streaming encoder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/call_memory.h"
#include "codec/api_support.h"
#include "codec/framed/framed_decoder.h"
#include "codec/framed/framed_encode.h"
#include "codec/image_limits.h"
#include "codec/pipeline/decompress.h"
#include "zantro/zantro.h"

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
using zantro::api::fileFacts;
using zantro::api::infoSizeFits;
using zantro::api::openFileFacts;
using zantro::api::readOptions;
using zantro::api::strideFits;
using zantro::api::threadsFor;
using zantro::api::withDetail;
using zantro::api::withFramedDetail;

// Serves two kinds of call: one-shot reads of a file's facts or of a range of rows, and an encoder
// that lives across calls. The one-shot calls check arguments, set up a context for their own
// duration, open the file and pass decoded rows through a filtering sink. The encoder is created
// with its output sink, takes rows until none are left, is finished and then freed. Its context,
// stream and last failure sit in this struct, and a failure closes it to further rows.
struct zantro_encoder {
  zantro::CallContext context;  // the options' allocator and progress, for every later call
  zantro::FramedStreamEncoder stream;
  zantro_byte_sink sink = nullptr;
  void* user = nullptr;
  zantro_status failed = ZANTRO_OK;  // a failure, which every later call returns
  // The fault and the place are kept beside the status because later calls rebuild the detail text
  // from all three.
  CoderFault fault = nullptr;
  zantro::FramedFault where;
};

namespace {

// Room for the detail of a bad range, which names its rows and the image's.
constexpr size_t kRangeDetailBytes = 128;

// The rows of a range, copied into the caller's rows as a decoder hands them on.
struct RangeRows {
  // Points at the row numbered first, not at row 0 of the image.
  uint8_t* rgb;
  size_t stride;
  size_t rowBytes;
  // The range is half open: first is included, end is not.
  int32_t first;
  int32_t end;
  // Tells a stop that takeRange asked for itself from a stop with another cause.
  bool complete = false;
};

// Decoded pieces need not line up with the range. For rows 10 up to 14, a piece of rows 8 to 11
// gives rows 10 and 11, and 12 >= 14 is false, so decoding goes on. The next piece, rows 12 to 15,
// gives rows 12 and 13, and 16 >= 14 ends it. This relies on pieces arriving in ascending order,
// since complete looks at the end of the latest piece only.
bool takeRange(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  RangeRows& range = *static_cast<RangeRows*>(user);
  for (int32_t y = 0; y < count; ++y) {
    const int32_t row = first + y;
    if (row < range.first || row >= range.end) continue;
    // Only the pixel bytes are copied, so any padding between the caller's rows keeps its
    // contents.
    std::memcpy(range.rgb + range.stride * static_cast<size_t>(row - range.first),
                rgb + stride * static_cast<size_t>(y), range.rowBytes);
  }
  // A classic file is decoded from the top: once past the range there is nothing to wait for.
  range.complete = first + count >= range.end;
  // Returning false asks the decoder to stop, which it reports as stopped; zantro_decode_row_range
  // turns that back into ok.
  return !range.complete;
}

// The detail of a range that does not lie within the image: the rows asked for, and the image's.
const char* rangeDetail(int32_t first, int32_t count, int32_t height) {
  // Static to the thread so that the returned pointer stays valid after the call; the next bad
  // range on the same thread overwrites the text.
  thread_local char text[kRangeDetailBytes];
  if (count < 0) {
    std::snprintf(text, sizeof text, "The range of rows from %d has a negative count, %d.", first,
                  count);
  } else if (count == 0) {
    std::snprintf(text, sizeof text, "The empty range at row %d lies outside the image's %d rows.",
                  first, height);
  } else {
    // Names the last row inclusively: first 5 and count 10 in a 12-row image reads "Rows 5 to 14".
    // The sum is widened first, since first and count may together exceed 32 bits.
    std::snprintf(text, sizeof text, "Rows %d to %lld lie outside the image's %d rows.", first,
                  static_cast<long long>(first) + count - 1, height);
  }
  return text;
}

// Turns the public convention, where 0 means go on, into the stream's true. The user pointer is
// the encoder itself, so the encoder must stay at one address while the stream is in use.
bool forwardBytes(void* user, const uint8_t* bytes, size_t size) {
  const zantro_encoder& encoder = *static_cast<const zantro_encoder*>(user);
  return encoder.sink(encoder.user, bytes, size) == 0;
}

// Expects the stream call to have filled fault and where already. The stored status, fault and
// place are what later calls pass to withFramedDetail again, so they get the same answer.
zantro_status encoderStatus(zantro_encoder& encoder, CodecStatus status, const char** detail) {
  encoder.failed = publicStatus(status);
  return withFramedDetail(encoder.failed, encoder.fault, encoder.where, encoder.stream.header(),
                          detail);
}

// A call the encoder refuses for its arguments: the file can no longer be the one the caller
// meant, so that status sticks as a coding failure does.
zantro_status refused(zantro_encoder& encoder, zantro_status status, const char** detail) {
  encoder.failed = status;
  // Later calls build their detail from these fields, so a refusal leaves no coder's fault or
  // place in them.
  encoder.fault = nullptr;
  encoder.where = zantro::FramedFault{};
  return withDetail(status, nullptr, detail);
}

}  // namespace

extern "C" {

zantro_status zantro_read_file_info(const uint8_t* data, size_t size,
                                    const zantro_options* options, zantro_file_info* info,
                                    const char** detail) {
  zantro_options settings;
  if (!infoSizeFits(info) || (data == nullptr && size != 0) || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  CallContext context;
  prepareContext(settings, context);
  const CallScope scope(&context);
  OpenedFile file;
  const zantro_status status = openFileFacts(data, size, settings, file);
  // On any failure info is left unwritten, even for an image over the limit, where
  // zantro_file_open does fill it.
  if (status != ZANTRO_OK) return openedDetail(status, file, detail);
  fileFacts(file, *info);
  return withDetail(ZANTRO_OK, nullptr, detail);
}

zantro_status zantro_decode_row_range(const uint8_t* data, size_t size, int32_t first_row,
                                      int32_t row_count, uint8_t* rgb, size_t stride,
                                      const zantro_options* options, const char** detail) {
  zantro_options settings;
  if ((data == nullptr && size != 0) || !readOptions(options, settings)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // A range is read for what it is, not followed: it tells no progress.
  settings.progress = nullptr;
  CallContext context;
  prepareContext(settings, context);
  const CallScope scope(&context);
  OpenedFile file;
  const zantro_status status = openFile(data, size, settings, file);
  if (status != ZANTRO_OK) return openedDetail(status, file, detail);
  const zantro::FileHeader& header = file.classic;
  // Subtracting avoids the overflow that first_row + row_count could cause. With 100 rows, first
  // 90 and count 10 passes, as 10 > 10 is false, while count 11 is refused. An empty range at row
  // 100 passes too, but one at row 101 is refused, as 0 > -1.
  if (first_row < 0 || row_count < 0 || row_count > header.height - first_row) {
    if (detail != nullptr) *detail = rangeDetail(first_row, row_count, header.height);
    return ZANTRO_ERROR_INVALID_ARGUMENT;
  }
  // Checked before the buffer pointer and for empty ranges too, so a short stride is reported even
  // where no row would be written.
  if (!strideFits(stride, header.width)) {
    return withDetail(ZANTRO_ERROR_BUFFER_TOO_SMALL, nullptr, detail);
  }
  // Every range, an empty one too, is refused where a whole decode would refuse the file's
  // structure: a strip found through the index must lie on the chain of chunks.
  if (file.framed) {
    const CodecStatus walked =
        zantro::walkFramedChunks(file.frame, zantro::ChunkWalk::structure, file.where);
    if (walked != CodecStatus::ok) return openedDetail(publicStatus(walked), file, detail);
  }
  // With no pixels to write the call succeeds here, so rgb may be null for an empty range or an
  // image of zero width.
  const bool hasPixels = header.width > 0 && row_count > 0;
  if (!hasPixels) return withDetail(ZANTRO_OK, nullptr, detail);
  if (rgb == nullptr || !zantro::api::rowsFitAddressSpace(rgb, stride, header.width, row_count)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  // The sum cannot overflow, because the check above keeps it within the image's height.
  RangeRows range{rgb, stride, zantro::pixelRowBytes(header.width),
                  first_row, first_row + row_count};
  zantro::RowSink sink;
  sink.take = takeRange;
  sink.user = &range;
  CoderFault fault = nullptr;
  const int32_t threads = threadsFor(settings, header.width, header.height);
  if (file.framed) {
    CodecStatus decoded = zantro::decodeFramedRows(file.frame, range.first, range.end, sink,
                                                   threads, fault, file.where);
    // Reaching the end of the range is success. A stop with complete still false stays a stop and
    // reaches the caller as one.
    if (decoded == CodecStatus::stopped && range.complete) decoded = CodecStatus::ok;
    return withFramedDetail(publicStatus(decoded), fault, file.where, file.frame.header, detail);
  }
  // Unlike decodeFramedRows, this call is not told the range: takeRange drops the rows above it
  // and ends the decoding after its last row.
  CodecStatus decoded = zantro::decompressToSink(data, size, header, sink, fault, threads);
  if (decoded == CodecStatus::stopped && range.complete) decoded = CodecStatus::ok;
  return withDetail(publicStatus(decoded), fault, detail);
}

zantro_status zantro_encoder_create(int32_t width, int32_t height, int level,
                                    const zantro_options* options, zantro_byte_sink sink,
                                    void* user, zantro_encoder** encoder, const char** detail) {
  if (encoder != nullptr) *encoder = nullptr;
  zantro_options settings;
  if (encoder == nullptr || sink == nullptr || width < 0 || height < 0 ||
      !readOptions(options, settings, true)) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  const zantro_status fits = checkLevelAndSize(level, width, height);
  if (fits != ZANTRO_OK) return withDetail(fits, nullptr, detail);
  // Dense coding is accepted at level 0 only.
  if (settings.strip_coding == ZANTRO_CODING_DENSE && level != 0) {
    return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  }
  zantro_encoder* made = nullptr;
  {
    // The encoder itself comes from the host's allocator too.
    CallContext allocation;
    // A temporary context is needed because the encoder's own lies inside the block about to be
    // allocated. Its scope closes before the encoder's context takes over.
    prepareContext(settings, allocation);
    const CallScope scope(&allocation);
    made = zantro::allocateObject<zantro_encoder>().release();
  }
  if (made == nullptr) return withDetail(ZANTRO_ERROR_NO_MEMORY, nullptr, detail);
  prepareContext(settings, made->context);
  zantro::api::progressOver(made->context, width, height, true);
  const CallScope scope(&made->context);
  // Set before the stream starts, because forwardBytes reads both through the encoder as soon as
  // the stream writes.
  made->sink = sink;
  made->user = user;
  zantro::MetadataBytes metadata[zantro::kMetadataKinds];
  zantro::api::metadataBytes(settings.metadata, metadata);
  const zantro::FramedHeader header =
      zantro::framedHeaderFor(width, height, level, settings.strip_rows,
                              zantro::api::stripCodingOf(settings));
  const CodecStatus status = made->stream.start(header, metadata, threadsFor(settings, width, height),
                                                zantro::ByteSink{forwardBytes, made});
  // The handle is handed out only after a successful start, so on failure nobody else can free the
  // encoder and it is released here.
  if (status != CodecStatus::ok) {
    zantro::BlockObject<zantro_encoder> release(made);
    return withDetail(publicStatus(status), nullptr, detail);
  }
  *encoder = made;
  return withDetail(ZANTRO_OK, nullptr, detail);
}

zantro_status zantro_encoder_write_rows(zantro_encoder* encoder, const uint8_t* rgb, size_t stride,
                                        int32_t rows, const char** detail) {
  if (encoder == nullptr) return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  if (encoder->failed != ZANTRO_OK) {
    return withFramedDetail(encoder->failed, encoder->fault, encoder->where,
                            encoder->stream.header(), detail);
  }
  const int32_t width = encoder->stream.header().width;
  // More rows than the image has left are refused: with 10 left, 11 is an error rather than being
  // cut short. A null rgb is accepted when rows or width is 0, since no pixel is read then.
  if (rows < 0 || rows > encoder->stream.rowsLeft() ||
      (width > 0 && rows > 0 &&
       (rgb == nullptr || !zantro::api::rowsFitAddressSpace(rgb, stride, width, rows)))) {
    return refused(*encoder, ZANTRO_ERROR_INVALID_ARGUMENT, detail);
  }
  if (!strideFits(stride, width)) return refused(*encoder, ZANTRO_ERROR_BUFFER_TOO_SMALL, detail);
  const CallScope scope(&encoder->context);
  CodecStatus status = encoder->stream.addRows(rgb, stride, rows, encoder->fault, encoder->where);
  // The stop flag can be set although the rows themselves were coded without error; the call then
  // reports stopped, and that status sticks.
  if (status == CodecStatus::ok && encoder->context.stop.load()) status = CodecStatus::stopped;
  if (status != CodecStatus::ok) return encoderStatus(*encoder, status, detail);
  return withDetail(ZANTRO_OK, nullptr, detail);
}

zantro_status zantro_encoder_finish(zantro_encoder* encoder, const char** detail) {
  if (encoder == nullptr) return withDetail(ZANTRO_ERROR_INVALID_ARGUMENT, nullptr, detail);
  if (encoder->failed != ZANTRO_OK) {
    return withFramedDetail(encoder->failed, encoder->fault, encoder->where,
                            encoder->stream.header(), detail);
  }
  // Finishing early is a lasting refusal: with 60 of 100 rows written, the missing 40 can no
  // longer be added afterwards.
  if (encoder->stream.rowsLeft() != 0) {
    return refused(*encoder, ZANTRO_ERROR_INVALID_ARGUMENT, detail);
  }
  const CallScope scope(&encoder->context);
  CodecStatus status = encoder->stream.finish(encoder->fault, encoder->where);
  if (status == CodecStatus::ok && encoder->context.stop.load()) status = CodecStatus::stopped;
  if (status != CodecStatus::ok) return encoderStatus(*encoder, status, detail);
  // A second finish has nothing left to write.
  encoder->failed = ZANTRO_ERROR_INVALID_ARGUMENT;
  return withDetail(ZANTRO_OK, nullptr, detail);
}

void zantro_encoder_free(zantro_encoder* encoder) {
  // Takes ownership and gives the block back at the end of the scope, the counterpart of
  // allocateObject in zantro_encoder_create; a plain delete would not match it.
  zantro::BlockObject<zantro_encoder> release(encoder);
}

}  // extern "C"
