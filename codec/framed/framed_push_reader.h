#pragma once
// A framed file read as its bytes arrive, cut anywhere: the lead and header, then the chunks
// in file order. Each strip is decoded and checked once its bytes are complete, and its rows go
// to the sink; the index and the trailer, which follow the strips, are checked against the
// strips seen. Complete strips are held until there is one per thread (or the last has come)
// and then decode together: the reader holds at most one strip's bytes and rows per thread
// beyond the piece it is given. A strip that lies whole in a piece is read where it lies, and
// copied only if it must outlive the piece.
//
// Faults are reported in file order: the first strip that fails, or the first fault of the
// framing, whichever comes first in the file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/call_memory.h"
#include "codec/codec_status.h"
#include "codec/framed/checksum.h"
#include "codec/framed/framed_layout.h"
#include "codec/framed/framed_reader.h"
#include "codec/held_bytes.h"
#include "codec/pipeline/row_decoding.h"
#include "codec/task_threads.h"

namespace zantro {

class FramedPushReader {
 public:
  explicit FramedPushReader(const RowSink& sink) : sink_(sink) {}
  FramedPushReader(const FramedPushReader&) = delete;
  FramedPushReader& operator=(const FramedPushReader&) = delete;

  // The threads strips decode on, given once the header has been read.
  void setThreads(int32_t threads);

  // Reads bytes[0, size), but stops right after the header chunk, so that the caller can
  // weigh the image before anything large is allocated: returns the bytes taken.
  size_t push(const uint8_t* bytes, size_t size, CodecStatus& status);
  // The piece is about to go: the strips held that lie in it are copied.
  CodecStatus endPiece();
  // The end of the file: damaged unless the trailer has been read.
  CodecStatus finish();

  bool headerRead() const { return headerRead_; }
  // The header and the metadata: true once the first strip or the index has begun.
  bool factsKnown() const { return factsKnown_; }
  const FramedHeader& header() const { return header_; }
  int32_t minor() const { return minor_; }
  MetadataBytes metadata(int kind) const;
  CoderFault fault() const { return fault_; }
  const FramedFault& where() const { return where_; }

 private:
  enum class Stage { lead, chunkHead, strip, metadata, skip, index, trailer, done };

  // A strip whose bytes are complete: its data and check, where they lie.
  struct HeldStrip {
    int32_t number = 0;
    const uint8_t* bytes = nullptr;  // the chunk's data, then its check
    uint32_t length = 0;             // the chunk's data length
    bool inPiece = false;            // bytes lie in the piece being pushed
    HeldBytes own;                   // the bytes, when they must outlive their piece
  };

  size_t readLead(const uint8_t* bytes, size_t size, CodecStatus& status);
  CodecStatus startChunk(size_t pieceLeft, const uint8_t* piece);
  size_t readStrip(const uint8_t* bytes, size_t size, CodecStatus& status);
  size_t readMetadata(const uint8_t* bytes, size_t size, CodecStatus& status);
  size_t readSkipped(const uint8_t* bytes, size_t size, CodecStatus& status);
  size_t readIndex(const uint8_t* bytes, size_t size, CodecStatus& status);
  size_t readTrailer(const uint8_t* bytes, size_t size, CodecStatus& status);
  CodecStatus stripComplete();
  CodecStatus decodeHeld();
  // A fault of the framing, reported after the strips before it in the file have decoded.
  CodecStatus refuse(CodecStatus status, const char* what, int32_t strip = -1);

  const RowSink& sink_;
  int32_t threads_ = 1;
  Stage stage_ = Stage::lead;
  uint64_t at_ = 0;  // the file offset of the next byte
  uint8_t small_[kHeaderChunkEnd] = {};  // the lead and header, a chunk head or the trailer
  size_t smallSize_ = 0;
  bool headerRead_ = false;
  bool factsKnown_ = false;
  FramedHeader header_;
  int32_t minor_ = 0;

  uint64_t chunkAt_ = 0;
  uint32_t chunkLength_ = 0;
  uint64_t chunkLeft_ = 0;  // the current chunk's data and check still to come

  HeldStrip held_[kMaxCallThreads];
  int32_t heldCount_ = 0;
  int32_t batch_ = 1;  // strips decoded together: one per thread
  int32_t nextStrip_ = 0;
  BlockArray<uint8_t> rows_;  // a strip of rows per strip of a batch

  HeldBytes metadata_[kMetadataKinds];  // each chunk whole: head, data and check
  bool metadataSeen_[kMetadataKinds] = {};
  int metadataKind_ = kMetadataKinds;
  // An unknown ancillary chunk is skipped for its meaning, not for its check: the hash of its
  // head and data so far (one chunk's at a time), its check's bytes gathered in small_.
  RunningChecksum skippedCheck_;

  // The index as the strips seen would write it, and as the file has it.
  RunningChecksum expectedEntries_;
  RunningChecksum indexEntries_;
  RunningChecksum indexCheck_;
  uint64_t indexAt_ = 0;
  bool indexSeen_ = false;

  CoderFault fault_ = nullptr;
  FramedFault where_;
};

}  // namespace zantro
