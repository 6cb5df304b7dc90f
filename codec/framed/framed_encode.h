#pragma once
// Encoding a framed file: the whole image from the caller's rows into memory, or a stream of
// rows into a caller's sink, holding one strip of rows per thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/framed/framed_writer.h"

namespace zantro {

// The frame of an image: its strip height from the image's size and the caller's request
// alone (0 for the default).
FramedHeader framedHeaderFor(int32_t width, int32_t height, int32_t level, int64_t stripRows,
                             StripCoding coding);

// The image's rows at rgb, stride bytes apart, as a framed file in a buffer from allocateBlock
// (the caller's to release), or in into when not null, which then must hold it in capacity
// bytes (outputFull otherwise, having written only within them). On failure file is null and
// where names the first strip that failed.
CodecStatus encodeFramed(const uint8_t* rgb, size_t stride, const FramedHeader& header,
                         const MetadataBytes* metadata, int32_t threads, uint8_t*& file,
                         size_t& fileSize, CoderFault& fault, FramedFault& where,
                         uint8_t* into = nullptr, size_t capacity = 0);

// The most bytes the framed file of header with metadata can take.
uint64_t framedFileBound(const FramedHeader& header, const MetadataBytes* metadata);

// Rows arrive in any bands; a run of one strip per thread is coded once it is complete.
class FramedStreamEncoder {
 public:
  CodecStatus start(const FramedHeader& header, const MetadataBytes* metadata, int32_t threads,
                    const ByteSink& sink);
  // rows rows from rgb, stride bytes apart; damaged is never returned: more rows than the
  // image has left is refused by the caller beforehand.
  CodecStatus addRows(const uint8_t* rgb, size_t stride, int32_t rows, CoderFault& fault,
                      FramedFault& where);
  CodecStatus finish(CoderFault& fault, FramedFault& where);
  int32_t rowsLeft() const { return writer_.header().height - rowsIn_; }
  const FramedHeader& header() const { return writer_.header(); }

 private:
  CodecStatus flush(CoderFault& fault, FramedFault& where);

  FramedWriter writer_;
  int32_t threads_ = 1;
  int32_t runStrips_ = 1;
  int32_t rowsIn_ = 0;    // rows given so far
  int32_t rowsHeld_ = 0;  // rows in the run not yet coded
  size_t rowBytes_ = 0;
  BlockArray<uint8_t> run_;
};

}  // namespace zantro
