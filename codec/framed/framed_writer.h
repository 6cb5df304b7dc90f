#pragma once
// Writing a framed file front to back in one pass: the lead, header and metadata first, then
// the strips as they are coded, a run at a time, then the index and the trailer. The bytes go
// to a sink as they are ready; nothing but the index is kept.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/framed/framed_layout.h"
#include "codec/framed/framed_reader.h"
#include "codec/sinks.h"

namespace zantro {

struct CodedStrip;

class FramedWriter {
 public:
  // Writes the lead, the header and each metadata chunk of nonzero size (each at most
  // kMaxSmallChunkBytes). stopped when the sink refuses.
  CodecStatus start(const FramedHeader& header, const MetadataBytes* metadata,
                    const ByteSink& sink);
  // Codes the next strips whose rows lie from first, stride bytes apart (strips whole strips,
  // the image's last one perhaps shorter), on up to threads threads, and writes them in order.
  // On a failure where names the first strip that failed.
  CodecStatus writeStrips(const uint8_t* first, size_t stride, int32_t strips, int32_t threads,
                          CoderFault& fault, FramedFault& where);
  // Writes the index and the trailer once every strip is written.
  CodecStatus finish();

  const FramedHeader& header() const { return header_; }

 private:
  bool put(const uint8_t* bytes, size_t size);
  // Enters strip's chunk, of length bytes after its head, at offset in the index.
  void enterStrip(int32_t strip, uint64_t offset, uint32_t length);
  // Lays strips' chunks out at out, from offset_ on, and enters them in the index.
  void layOut(CodedStrip* coded, int32_t strips, uint8_t* out, int32_t threads);

  FramedHeader header_;
  ByteSink sink_;
  uint64_t offset_ = 0;
  int32_t next_ = 0;
  BlockArray<uint8_t> index_;  // the index chunk, filled as strips are written
};

}  // namespace zantro
