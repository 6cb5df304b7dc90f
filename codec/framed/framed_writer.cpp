/*
 * Turns rows of pixels into a framed file, coding a run of strips in parallel and then putting
 * them out in strip order. The calls go start, then writeStrips until the header's strips are all
 * written, then finish. offset_ tracks the position in the file and next_ the number of the next
 * strip; both feed the index chunk, which start allocates at full size, enterStrip fills and
 * finish writes. A run leaves either through the sink's put, piece by piece, or through layOut,
 * straight into memory the sink has claimed.
 */
#include "codec/framed/framed_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/call_memory.h"
#include "codec/framed/strip_coder.h"
#include "codec/framed/strip_threads.h"

namespace zantro {

// Each strip's classic file from allocateBlock, its check and its status, until it is written.
struct CodedStrip {
  // Owned by this entry until released: by CopyStrips after copying into claimed memory, or else
  // by the closing loop of writeStrips.
  uint8_t* classic = nullptr;
  size_t size = 0;
  uint64_t check = 0;
  CodecStatus status = CodecStatus::ok;
  CoderFault fault = nullptr;
  uint8_t* chunk = nullptr;  // where its chunk goes, when the sink gives room in memory
};

namespace {

// The bytes of a strip's chunk: its frame and classic file.
size_t chunkBytes(const CodedStrip& strip) {
  // Both sizes the claimed room and spaces the chunks in it, so it must equal what writeStripChunk
  // writes.
  return kChunkFrameBytes + kStripNumberBytes + strip.size;
}

// Writes strip number at chunk: length, type, number, classic file, check.
void writeStripChunk(const CodedStrip& strip, int32_t number, uint8_t* chunk) {
  // The length counts the strip's number and its coded bytes, but neither the chunk's head nor its
  // check.
  writeChunkHead(static_cast<uint32_t>(kStripNumberBytes + strip.size), kStripChunk, chunk);
  writeLe32(static_cast<uint32_t>(number), chunk + kChunkHeadBytes);
  uint8_t* const classic = chunk + kChunkHeadBytes + kStripNumberBytes;
  // An empty strip may have a null classic, which memcpy must not be given even for zero bytes.
  if (strip.size != 0) std::memcpy(classic, strip.classic, strip.size);
  writeLe64(strip.check, classic + strip.size);
}

// Copies coded strips to the places layOut set. The places do not overlap, so strips can be copied
// in any order or at once. Each block is released right after its copy, which frees memory while
// the rest are still going.
class CopyStrips final : public StripJob {
 public:
  CopyStrips(CodedStrip* coded, int32_t firstNumber) : coded_(coded), first_(firstNumber) {}
  void run(int32_t strip, int32_t) override {
    CodedStrip& coded = coded_[strip];
    writeStripChunk(coded, first_ + strip, coded.chunk);
    releaseBlock(coded.classic);
    coded.classic = nullptr;
  }

 private:
  CodedStrip* const coded_;
  const int32_t first_;
};

// Codes one strip per run call and records the outcome in that strip's own CodedStrip, so threads
// do not write to the same entry and a failure waits there for writeStrips to find. It borrows the
// header and the pixels, which must outlive the job.
class EncodeStrips final : public StripJob {
 public:
  EncodeStrips(const FramedHeader& header, int32_t firstStrip, const uint8_t* first,
               size_t stride, CodedStrip* coded)
      : header_(header), firstStrip_(firstStrip), first_(first), stride_(stride), coded_(coded) {}
  void run(int32_t strip, int32_t innerThreads) override {
    // first_ is the first row of the run, not of the image, so the distance is taken from the
    // run's first strip. With 16 rows a strip and firstStrip_ 2, strip 3 is number 5 and starts at
    // row 80; less row 32, that skips 48 rows.
    const int32_t skipped = stripFirstRow(header_, firstStrip_ + strip) -
                            stripFirstRow(header_, firstStrip_);
    const StripRows rows = stripRowsAt(
        header_, firstStrip_ + strip,
        header_.width > 0 ? const_cast<uint8_t*>(first_) + stride_ * static_cast<size_t>(skipped)
                          : nullptr,
        stride_);
    CodedStrip& out = coded_[strip];
    // Asked before the strip is coded, so strips not yet begun when the call is stopped cost
    // nothing and leave classic null.
    if (callStopped()) {
      out.status = CodecStatus::stopped;
      return;
    }
    out.status = encodeStrip(rows, header_, firstStrip_ + strip, innerThreads, out.classic,
                             out.size, out.check, out.fault);
    if (out.status == CodecStatus::ok) reportRowsAdded(rows.rows, true);
  }

 private:
  const FramedHeader& header_;
  const int32_t firstStrip_;
  const uint8_t* const first_;
  const size_t stride_;
  CodedStrip* const coded_;
};

}  // namespace

void FramedWriter::enterStrip(int32_t strip, uint64_t offset, uint32_t length) {
  // The same layout readFramedIndex reads: the chunk's head, the strip count, then entries of an
  // 8-byte offset and a 4-byte length. The length must equal the one in the strip's chunk head.
  uint8_t* const entry = index_.get() + kChunkHeadBytes + kStripCountBytes +
                         size_t{kIndexEntryBytes} * static_cast<size_t>(strip);
  writeLe64(offset, entry);
  writeLe32(length, entry + 8);
}

bool FramedWriter::put(const uint8_t* bytes, size_t size) {
  // Moves on even when the sink refuses, so after a false the offset no longer tells what was
  // written and the file cannot be continued.
  offset_ += size;
  return size == 0 || sink_.put(sink_.user, bytes, size);
}

CodecStatus FramedWriter::start(const FramedHeader& header, const MetadataBytes* metadata,
                                const ByteSink& sink) {
  header_ = header;
  sink_ = sink;
  offset_ = 0;
  next_ = 0;
  const size_t indexLength = indexDataBytes(header.strips);
  // Has no room for the chunk's check, which finish writes separately.
  index_ = allocateArray<uint8_t>(kChunkHeadBytes + indexLength);
  if (!index_) return CodecStatus::noMemory;
  writeChunkHead(static_cast<uint32_t>(indexLength), kIndexChunk, index_.get());
  writeLe32(static_cast<uint32_t>(header.strips), index_.get() + kChunkHeadBytes);

  uint8_t lead[kHeaderChunkEnd];
  writeLeadAndHeader(header, lead);
  if (!put(lead, sizeof lead)) return CodecStatus::stopped;
  for (int k = 0; metadata != nullptr && k < kMetadataKinds; ++k) {
    const MetadataBytes& bytes = metadata[k];
    if (bytes.size == 0) continue;
    // Lossless as long as the caller keeps to kMaxSmallChunkBytes.
    const uint32_t length = static_cast<uint32_t>(bytes.size);
    BlockArray<uint8_t> chunk = allocateArray<uint8_t>(kChunkFrameBytes + length);
    if (!chunk) return CodecStatus::noMemory;
    writeChunkHead(length, kMetadataChunks[k], chunk.get());
    std::copy(bytes.data, bytes.data + length, chunk.get() + kChunkHeadBytes);
    // Comes after the head and the data are in place, because the check is computed from the
    // finished chunk.
    writeLe64(chunkCheck(chunk.get(), length), chunk.get() + kChunkHeadBytes + length);
    if (!put(chunk.get(), kChunkFrameBytes + length)) return CodecStatus::stopped;
  }
  return CodecStatus::ok;
}

// Needs start to have succeeded, and no more strips in total than its header gave, as the index
// has room for just those.
CodecStatus FramedWriter::writeStrips(const uint8_t* first, size_t stride, int32_t strips,
                                      int32_t threads, CoderFault& fault, FramedFault& where) {
  BlockArray<CodedStrip> coded = allocateArray<CodedStrip>(size_t(strips));
  if (!coded) return CodecStatus::noMemory;
  EncodeStrips job(header_, next_, first, stride, coded.get());
  runStrips(strips, threads, job);
  // A sink in memory takes the whole run at once when every strip coded and fits a chunk.
  size_t coming = 0;
  bool whole = sink_.claim != nullptr;
  // Stops at the first strip that failed or is too long; coming is then incomplete, but it is not
  // used unless whole holds.
  for (int32_t k = 0; k < strips && whole; ++k) {
    whole = coded[k].status == CodecStatus::ok &&
            kStripNumberBytes + uint64_t{coded[k].size} <= UINT32_MAX;
    coming += chunkBytes(coded[k]);
  }
  uint8_t* const room = whole ? sink_.claim(sink_.user, coming) : nullptr;
  // A sink that gives no room is not an error: the strips then go through put below.
  if (room != nullptr) {
    layOut(coded.get(), strips, room, threads);
    return CodecStatus::ok;
  }
  CodecStatus status = CodecStatus::ok;
  // Runs to the end even after a failure, because each strip's block still has to be released. If
  // next_ is 8 and the third of four strips failed, 8 and 9 are written, where.strip is 10, and
  // the fourth is only released.
  for (int32_t k = 0; k < strips; ++k) {
    CodedStrip& strip = coded[k];
    if (status == CodecStatus::ok && strip.status != CodecStatus::ok) {
      status = strip.status;
      fault = strip.fault;
      where.strip = next_;
      where.what = nullptr;
    }
    if (status == CodecStatus::ok) {
      const uint64_t length = kStripNumberBytes + uint64_t{strip.size};
      if (length > UINT32_MAX) {
        status = CodecStatus::coderError;
        fault = "A strip's classic file exceeds the 4 GiB a chunk can hold.";
        where.strip = next_;
      } else {
        uint8_t head[kChunkHeadBytes + kStripNumberBytes];
        writeChunkHead(static_cast<uint32_t>(length), kStripChunk, head);
        writeLe32(static_cast<uint32_t>(next_), head + kChunkHeadBytes);
        // Must come before the puts, which move offset_ past the chunk's start.
        enterStrip(next_, offset_, static_cast<uint32_t>(length));
        uint8_t check[kChunkCheckBytes];
        writeLe64(strip.check, check);
        if (!put(head, sizeof head) || !put(strip.classic, strip.size) ||
            !put(check, sizeof check)) {
          status = CodecStatus::stopped;
        }
        ++next_;
      }
    }
    releaseBlock(strip.classic);
  }
  return status;
}

void FramedWriter::layOut(CodedStrip* coded, int32_t strips, uint8_t* out, int32_t threads) {
  // Places depend on the sizes of the strips before them, so they are settled here one after
  // another; after that the copying can be shared among threads.
  for (int32_t k = 0; k < strips; ++k) {
    coded[k].chunk = out;
    enterStrip(next_ + k, offset_, static_cast<uint32_t>(kStripNumberBytes + coded[k].size));
    out += chunkBytes(coded[k]);
    offset_ += chunkBytes(coded[k]);
  }
  CopyStrips copy(coded, next_);
  runStrips(strips, threads, copy);
  // Moved last, as the index entries and the copied strips' numbers both count from the run's
  // first strip.
  next_ += strips;
}

CodecStatus FramedWriter::finish() {
  const size_t indexLength = indexDataBytes(header_.strips);
  // Kept before put moves offset_ on: the trailer has to point at the start of the index chunk.
  const uint64_t indexOffset = offset_;
  uint8_t check[kChunkCheckBytes];
  // Can only be computed now, when the strips' entries are filled in.
  writeLe64(chunkCheck(index_.get(), static_cast<uint32_t>(indexLength)), check);
  if (!put(index_.get(), kChunkHeadBytes + indexLength) || !put(check, sizeof check)) {
    return CodecStatus::stopped;
  }
  uint8_t trailer[kTrailerBytes];
  writeChunkHead(kTrailerDataBytes, kTrailerChunk, trailer);
  writeLe64(indexOffset, trailer + kChunkHeadBytes);
  writeLe64(chunkCheck(trailer, kTrailerDataBytes), trailer + kChunkHeadBytes + 8);
  // The index is written, so its memory goes early; another file needs start again.
  index_.reset();
  return put(trailer, sizeof trailer) ? CodecStatus::ok : CodecStatus::stopped;
}

}  // namespace zantro
