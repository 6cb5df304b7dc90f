#pragma once
// A classic file read as its bytes arrive, cut anywhere. Its planes follow each other, and a
// row needs all of them, so the file is held until its last record has arrived (or the caller
// says it has ended) and then decoded at once, exactly as decompressToSink decodes it whole.

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/format/file_format.h"
#include "codec/held_bytes.h"
#include "codec/pipeline/row_decoding.h"

namespace zantro {

class ClassicPushReader {
 public:
  explicit ClassicPushReader(const RowSink& sink) : sink_(sink) {}

  void setThreads(int32_t threads) { threads_ = threads; }

  // Holds bytes[0, size), but stops right after the header is known, so that the caller can
  // weigh the image before anything large is allocated: returns the bytes taken. Decodes
  // once every record has arrived; bytes after the last record are ignored.
  size_t push(const uint8_t* bytes, size_t size, CodecStatus& status);
  // The end of the file: decodes what is held, unless that is done.
  CodecStatus finish();

  // The header, and as many bytes as its three planes need at the least: what a reader of
  // the whole file checks before it weighs the image.
  bool headerRead() const { return headerRead_; }
  const FileHeader& header() const { return header_; }
  CoderFault fault() const { return fault_; }

 private:
  CodecStatus decode();

  const RowSink& sink_;
  int32_t threads_ = 1;
  HeldBytes held_;
  bool headerSeen_ = false;  // the header's bytes, sound
  bool headerRead_ = false;
  bool decoded_ = false;
  FileHeader header_;
  uint64_t leastBytes_ = kFileHeaderBytes;  // what the header's planes need
  int recordsSeen_ = 0;
  uint64_t recordsEnd_ = kFileHeaderBytes;  // the end of the last record whose length is seen
  CoderFault fault_ = nullptr;
};

}  // namespace zantro
