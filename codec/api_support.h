#pragma once
// What the public API's two files share: the caller's options, statuses and details, and a
// compressed file of either form opened for decoding.

#include <cstddef>
#include <cstdint>

#include "base/call_context.h"
#include "codec/codec_status.h"
#include "codec/format/file_format.h"
#include "codec/framed/framed_reader.h"
#include "codec/image_types.h"
#include "zantro/zantro.h"

namespace zantro::api {

// The caller's options, or the defaults for NULL; false for options no call accepts. A call
// that writes only framed files ignores form (alwaysFramed), and so takes metadata.
bool readOptions(const zantro_options* given, zantro_options& options, bool alwaysFramed = false);
// The call's context as options ask: allocator, runner and progress.
void prepareContext(const zantro_options& options, CallContext& context);
// Progress over an image of width x height, told strip by strip when strips.
void progressOver(CallContext& context, int32_t width, int32_t height, bool strips);
// A call's status once it is over, its host told of the last row: ZANTRO_ERROR_STOPPED (with
// its detail) for a call whose host said stop, even at the last row.
zantro_status finishedCall(zantro_status status, CallContext& context, const char** detail);
// The threads for an image of width x height pixels, as options ask; 0 and 1 mean one.
int32_t threadsFor(const zantro_options& options, int32_t width, int32_t height);
zantro_status publicStatus(CodecStatus status);
// ZANTRO_OK for a level and size an encoder takes, else the first refusal's status.
zantro_status checkLevelAndSize(int level, int32_t width, int32_t height);
// stride must cover a row of pixels, three bytes each.
bool strideFits(size_t stride, int32_t width);
// The caller's rows reach (height - 1) x stride + width x 3 bytes from rgb (height >= 1).
// A stride that takes them past the largest object there can be, or past the end of the
// address space, cannot describe the caller's buffer.
bool rowsFitAddressSpace(const uint8_t* rgb, size_t stride, int32_t width, int32_t height);

// Sets *detail, when asked for, and passes status on: the coder's message for
// ZANTRO_ERROR_CODER, else the status's sentence.
zantro_status withDetail(zantro_status status, CoderFault fault, const char** detail);
// withDetail for a framed file: the fault's own sentence, and the strip and its rows when it
// names one.
zantro_status withFramedDetail(zantro_status status, CoderFault fault, const FramedFault& where,
                               const FramedHeader& header, const char** detail);

// A compressed file of either form, its header read and checked against the caller's limit.
struct OpenedFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool framed = false;
  FileHeader classic;  // the classic file's header, and the framed file's size and level
  FramedFile frame;
  FramedFault where;
};
zantro_status openFile(const uint8_t* data, size_t size, const zantro_options& options,
                       OpenedFile& file);
// openFile's status with its detail.
zantro_status openedDetail(zantro_status status, const OpenedFile& file, const char** detail);
// openFile, and of a framed file its metadata: what zantro_read_file_info and zantro_file_open
// report.
zantro_status openFileFacts(const uint8_t* data, size_t size, const zantro_options& options,
                            OpenedFile& file);
// The facts of an opened file, in info's first info.size bytes (a size already checked).
void fileFacts(const OpenedFile& file, zantro_file_info& info);
// The caller's info->size lies in the range the library fills.
bool infoSizeFits(const zantro_file_info* info);

// An opened file (its header read, the caller's limit applied) decoded into the caller's rows
// (rgb, stride) or handed to sink, on the threads options ask for.
// context is the call's, in scope.
zantro_status decodeOpenedImage(const OpenedFile& file, uint8_t* rgb, size_t stride,
                                const zantro_options& options, CallContext& context,
                                const char** detail);
zantro_status decodeOpenedRows(const OpenedFile& file, zantro_row_sink sink, void* user,
                               const zantro_options& options, CallContext& context,
                               const char** detail);

}  // namespace zantro::api

namespace zantro::api {
// The strips' coding the caller's options ask for.
inline StripCoding stripCodingOf(const zantro_options& options) {
  return options.strip_coding == ZANTRO_CODING_DENSE ? kDenseStrips : kClassicStrips;
}
// The caller's metadata as the framed writer takes it; all empty for NULL.
void metadataBytes(const zantro_metadata* metadata, MetadataBytes* bytes);
}  // namespace zantro::api
