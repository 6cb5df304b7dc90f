/*
 * Decodes a framed file from pieces of any size as a state machine: push hands bytes to the reader
 * of the current stage, and startChunk picks the next stage from a chunk's head. Short fields that
 * may be cut gather in small_; strips fill the slots of held_ until decodeHeld decodes them
 * together and passes their rows to the sink in file order. Framing faults go through refuse,
 * which decodes the waiting strips first. A caller pushes until the header is read, may then set
 * the threads, pushes the rest with endPiece before each piece goes, and ends with finish.
 */
#include "codec/framed/framed_push_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "codec/format/file_format.h"
#include "codec/framed/strip_coder.h"
#include "codec/framed/strip_threads.h"

namespace zantro {
namespace {

constexpr const char* kNotEnded =
    "The file does not end with its trailer: it is truncated or has bytes after it.";
constexpr const char* kStripsDisagree = "The strips disagree with the index.";

// Each run fills its own result, and decodeHeld looks at them in strip order once all have run, so
// the fault reported is the first in the file, not the first in time.
struct DecodedStrip {
  CodecStatus status = CodecStatus::ok;
  CoderFault fault = nullptr;
  FramedFault where;
};

}  // namespace

MetadataBytes FramedPushReader::metadata(int kind) const {
  const HeldBytes& chunk = metadata_[kind];
  // An empty item is no item, as it is to a writer.
  if (chunk.size() <= kChunkFrameBytes) return MetadataBytes{};
  // The chunk is held whole, head and check included: 116 bytes held give 100 bytes of data from
  // offset 8. The pointer leads into the reader's own bytes.
  return MetadataBytes{chunk.data() + kChunkHeadBytes, chunk.size() - kChunkFrameBytes};
}

void FramedPushReader::setThreads(int32_t threads) {
  threads_ = std::max(threads, 1);
  // At least 1 even for an image without strips, and never more than held_ has slots. rows_ is
  // allocated once for this many strips and stripComplete waits for exactly this count, so the
  // value must not change once strips are held.
  batch_ = std::max(1, std::min({threads_, header_.strips, int32_t{kMaxCallThreads}}));
}

CodecStatus FramedPushReader::refuse(CodecStatus status, const char* what, int32_t strip) {
  // If a waiting strip fails or the sink stops, that status is returned and the framing fault is
  // dropped. Before the header is read no strip is held, so this does nothing.
  const CodecStatus held = decodeHeld();
  if (held != CodecStatus::ok) return held;
  where_.what = what;
  where_.strip = strip;
  return status;
}

size_t FramedPushReader::push(const uint8_t* bytes, size_t size, CodecStatus& status) {
  status = CodecStatus::ok;
  size_t used = 0;
  while (used < size && status == CodecStatus::ok) {
    const uint8_t* const piece = bytes + used;
    const size_t left = size - used;
    size_t took = 0;
    switch (stage_) {
      case Stage::lead:
        // This case adds its bytes itself and then returns or continues, so that the additions
        // after the switch do not count them twice.
        took = readLead(piece, left, status);
        at_ += took;
        used += took;
        if (status == CodecStatus::ok && headerRead_) return used;
        continue;
      case Stage::chunkHead:
        // The offset of the head's first byte, kept even when the head is cut between pieces; the
        // index entries and the trailer are checked against it.
        if (smallSize_ == 0) chunkAt_ = at_;
        took = std::min(left, kChunkHeadBytes - smallSize_);
        std::memcpy(small_ + smallSize_, piece, took);
        smallSize_ += took;
        if (smallSize_ == kChunkHeadBytes) status = startChunk(left - took, piece + took);
        break;
      case Stage::strip:
        took = readStrip(piece, left, status);
        break;
      case Stage::metadata:
        took = readMetadata(piece, left, status);
        break;
      case Stage::skip:
        took = readSkipped(piece, left, status);
        break;
      case Stage::index:
        took = readIndex(piece, left, status);
        break;
      case Stage::trailer:
        took = readTrailer(piece, left, status);
        break;
      case Stage::done:
        status = refuse(CodecStatus::damaged, kNotEnded);
        took = left;
        break;
    }
    at_ += took;
    used += took;
  }
  return used;
}

size_t FramedPushReader::readLead(const uint8_t* bytes, size_t size, CodecStatus& status) {
  // small_ gathers 46 bytes here: the lead's 10, then a head of 8, data of 20 and a check of 8.
  const size_t take = std::min(size, kHeaderChunkEnd - smallSize_);
  std::memcpy(small_ + smallSize_, bytes, take);
  smallSize_ += take;
  // The signature and version are judged as their bytes come, so that a foreign file is
  // refused from its first wrong byte.
  const size_t signatureSeen = std::min(smallSize_, kSignatureBytes);
  if (std::memcmp(small_, kFramedSignature, signatureSeen) != 0) {
    status = refuse(CodecStatus::damaged, "The framed file's signature is wrong.");
    return take;
  }
  if (smallSize_ > kSignatureBytes) {
    const uint8_t major = small_[kSignatureBytes];
    if (major == 0) {
      status = refuse(CodecStatus::damaged, "The framed file's version is 0.");
      return take;
    }
    if (major > kNewestFramedMajor) {
      status = refuse(CodecStatus::newerVersion,
                      "The framed file is of a newer major version than this library reads.");
      return take;
    }
  }
  if (smallSize_ < kHeaderChunkEnd) return take;
  FramedFile file;
  status = readFramedHeader(small_, kHeaderChunkEnd, file, where_);
  if (status != CodecStatus::ok) return take;
  header_ = file.header;
  minor_ = file.minor;
  headerRead_ = true;
  // The strip count is known only now, so the batch is worked out again for the threads already
  // set.
  setThreads(threads_);
  stage_ = Stage::chunkHead;
  smallSize_ = 0;
  return take;
}

CodecStatus FramedPushReader::startChunk(size_t pieceLeft, const uint8_t* piece) {
  const uint32_t length = readLe32(small_);
  const ChunkType type = readLe32(small_ + 4);
  chunkLength_ = length;
  // Added in 64 bits, because a length near 4 GiB plus the check's 8 bytes would wrap in 32.
  chunkLeft_ = uint64_t{length} + kChunkCheckBytes;
  // Only the count is reset. small_ still holds the head, which the branches below hash or copy,
  // and which the trailer keeps in place.
  smallSize_ = 0;
  // The index is followed by the trailer alone.
  if (indexSeen_ && type != kTrailerChunk) return refuse(CodecStatus::damaged, kNotEnded);
  if (!isChunkTypeSound(type)) {
    return refuse(CodecStatus::damaged, "A chunk's type is not four ASCII letters.");
  }
  int kind = kMetadataKinds;
  for (int k = 0; k < kMetadataKinds; ++k) {
    if (type == kMetadataChunks[k]) kind = k;
  }
  if (type == kStripChunk) {
    factsKnown_ = true;
    if (nextStrip_ >= header_.strips) return refuse(CodecStatus::damaged, kStripsDisagree);
    // The minimum lengths also keep later steps in range: stripComplete reads a 4-byte number, and
    // decodeHeld subtracts those 4 bytes from the length.
    if (header_.coding == kDenseStrips && length < kStripNumberBytes + kMinDenseStripBytes) {
      return refuse(CodecStatus::damaged, "The dense strip is damaged.", nextStrip_);
    }
    if (header_.coding == kClassicStrips && length < kStripNumberBytes + kFileHeaderBytes) {
      return refuse(CodecStatus::damaged, "The strip's classic file is damaged or truncated.",
                    nextStrip_);
    }
    // The entry the index must have for this strip, hashed instead of stored so that memory does
    // not grow with the strip count. With no metadata the first strip's chunk is at 46; if its
    // length is 1000, a strip right after it is at 46 + 16 + 1000 = 1062.
    uint8_t entry[kIndexEntryBytes];
    writeLe64(chunkAt_, entry);
    writeLe32(length, entry + 8);
    expectedEntries_.add(entry, sizeof entry);
    HeldStrip& strip = held_[heldCount_];
    strip.number = nextStrip_;
    strip.length = length;
    strip.own.clear();
    // A strip whole in this piece is decoded where it lies, before the piece goes.
    strip.inPiece = pieceLeft >= chunkLeft_;
    // A null pointer tells readStrip to gather the bytes in own as they come.
    strip.bytes = strip.inPiece ? piece : nullptr;
    stage_ = Stage::strip;
    return CodecStatus::ok;
  }
  if (kind < kMetadataKinds || isAncillary(type)) {
    if (length > kMaxSmallChunkBytes) {
      return refuse(CodecStatus::damaged, "An ancillary chunk is longer than 16 MiB.");
    }
    if (kind == kMetadataKinds) {
      skippedCheck_.reset();
      skippedCheck_.add(small_, kChunkHeadBytes);
      stage_ = Stage::skip;
      return CodecStatus::ok;
    }
    // Since the first strip, factsKnown_ has told the caller that the metadata is complete, so
    // none may follow.
    if (nextStrip_ > 0) {
      return refuse(CodecStatus::damaged, "A metadata chunk comes after the strips.");
    }
    if (metadataSeen_[kind]) return refuse(CodecStatus::damaged, "A metadata chunk is repeated.");
    metadataSeen_[kind] = true;
    if (!metadata_[kind].append(small_, kChunkHeadBytes)) return CodecStatus::noMemory;
    metadataKind_ = kind;
    stage_ = Stage::metadata;
    return CodecStatus::ok;
  }
  if (type == kIndexChunk) {
    factsKnown_ = true;
    if (nextStrip_ != header_.strips) {
      // An index that comes too early names the first strip still missing.
      return refuse(CodecStatus::damaged, kStripsDisagree,
                    nextStrip_ < header_.strips ? nextStrip_ : -1);
    }
    if (length != indexDataBytes(header_.strips)) {
      return refuse(CodecStatus::damaged, "The index chunk is malformed.");
    }
    indexCheck_.add(small_, kChunkHeadBytes);
    indexAt_ = chunkAt_;
    indexSeen_ = true;
    stage_ = Stage::index;
    return CodecStatus::ok;
  }
  if (type == kTrailerChunk && indexSeen_) {
    if (length != kTrailerDataBytes) return refuse(CodecStatus::damaged, kNotEnded);
    smallSize_ = kChunkHeadBytes;  // the trailer is checked whole, its head included
    stage_ = Stage::trailer;
    return CodecStatus::ok;
  }
  if (type == kHeaderChunk || type == kIndexChunk || type == kTrailerChunk) {
    return refuse(CodecStatus::damaged, "A header, index or trailer chunk is out of place.");
  }
  return refuse(CodecStatus::damaged, "The file holds an unknown critical chunk.");
}

size_t FramedPushReader::readStrip(const uint8_t* bytes, size_t size, CodecStatus& status) {
  HeldStrip& strip = held_[heldCount_];
  const size_t take = static_cast<size_t>(std::min<uint64_t>(size, chunkLeft_));
  if (strip.bytes == nullptr && !strip.own.append(bytes, take)) {
    status = CodecStatus::noMemory;
    return take;
  }
  chunkLeft_ -= take;
  if (chunkLeft_ != 0) return take;
  if (strip.bytes == nullptr) strip.bytes = strip.own.data();
  status = stripComplete();
  return take;
}

CodecStatus FramedPushReader::stripComplete() {
  const HeldStrip& strip = held_[heldCount_];
  // The stage must change before decodeHeld runs: while it is Stage::strip, decodeHeld swaps
  // held_[count] into the first slot, and after a batch of kMaxCallThreads strips that slot would
  // lie past the array.
  stage_ = Stage::chunkHead;
  smallSize_ = 0;
  // This strip is not counted yet, so a refusal decodes only the strips before it.
  if (readLe32(strip.bytes) != uint32_t(nextStrip_)) {
    return refuse(CodecStatus::damaged, kStripsDisagree, nextStrip_);
  }
  ++heldCount_;
  ++nextStrip_;
  // Strips decode together, one per thread; the last one has nothing more to wait for.
  return heldCount_ == batch_ || nextStrip_ == header_.strips ? decodeHeld() : CodecStatus::ok;
}

CodecStatus FramedPushReader::decodeHeld() {
  const int32_t count = heldCount_;
  if (count == 0) return CodecStatus::ok;
  // Cleared before anything can fail, so that a later refuse does not decode the same strips
  // again.
  heldCount_ = 0;
  const size_t stride = pixelRowBytes(header_.width);
  const size_t stripBytes = stride * static_cast<size_t>(header_.stripRows);
  // Allocated for the first batch and reused by later ones, with room for a full strip in each
  // slot even if the last strip is shorter. The minimum of one byte covers an image without
  // columns.
  if (!rows_) {
    rows_ = allocateArray<uint8_t>(std::max<size_t>(stripBytes * size_t(batch_), 1));
    if (!rows_) return CodecStatus::noMemory;
  }
  DecodedStrip results[kMaxCallThreads];
  // Decodes slot k into the k-th part of rows_ and the k-th result. Runs write to separate places
  // and only read the reader, so they take no lock.
  class DecodeHeld final : public StripJob {
   public:
    DecodeHeld(const FramedPushReader& reader, size_t stride, size_t stripBytes,
               DecodedStrip* results)
        : reader_(reader), stride_(stride), stripBytes_(stripBytes), results_(results) {}
    void run(int32_t k, int32_t innerThreads) override {
      const HeldStrip& strip = reader_.held_[k];
      const FramedHeader& header = reader_.header_;
      const StripRows rows = stripRowsAt(
          header, strip.number,
          header.width > 0 ? reader_.rows_.get() + stripBytes_ * size_t(k) : nullptr, stride_);
      DecodedStrip& out = results_[k];
      // For a length of 1000, the coded strip is the 996 bytes after the number, and its check is
      // the 8 bytes from offset 1000.
      out.status = decodeStripFile(header, strip.number, strip.bytes + kStripNumberBytes,
                                   strip.length - kStripNumberBytes,
                                   readLe64(strip.bytes + strip.length), rows, innerThreads,
                                   out.fault, out.where);
    }

   private:
    const FramedPushReader& reader_;
    const size_t stride_;
    const size_t stripBytes_;
    DecodedStrip* const results_;
  } job(*this, stride, stripBytes, results);
  runStrips(count, threads_, job);
  const int32_t bandRows =
      static_cast<int32_t>(std::max<size_t>(1, kSinkBandBytes / std::max<size_t>(stride, 1)));
  // Rows are handed on only after the whole batch has run. When a strip fails, the rows of those
  // before it have already reached the sink, and neither its own nor later ones follow.
  for (int32_t k = 0; k < count; ++k) {
    const HeldStrip& strip = held_[k];
    if (results[k].status != CodecStatus::ok) {
      fault_ = results[k].fault;
      where_ = results[k].where;
      where_.strip = strip.number;
      return results[k].status;
    }
    // Strips without columns are checked, but there are no pixels to hand on.
    if (header_.width == 0) continue;
    const int32_t first = stripFirstRow(header_, strip.number);
    const int32_t rows = stripRowCount(header_, strip.number);
    const uint8_t* const pixels = rows_.get() + stripBytes * size_t(k);
    // With bands of 128 rows, a strip of 300 goes out as 128, 128 and 44; first + y is the band's
    // row in the image.
    for (int32_t y = 0; y < rows; y += bandRows) {
      const int32_t band = std::min(bandRows, rows - y);
      if (!sink_.take(sink_.user, pixels + stride * size_t(y), stride, first + y, band)) {
        return CodecStatus::stopped;
      }
    }
  }
  // A strip still arriving goes on in the first slot.
  if (stage_ == Stage::strip) std::swap(held_[0], held_[count]);
  return CodecStatus::ok;
}

size_t FramedPushReader::readMetadata(const uint8_t* bytes, size_t size, CodecStatus& status) {
  // startChunk has already put the head here, so the finished chunk lies in one run and can be
  // checked in place.
  HeldBytes& chunk = metadata_[metadataKind_];
  const size_t take = static_cast<size_t>(std::min<uint64_t>(size, chunkLeft_));
  if (!chunk.append(bytes, take)) {
    status = CodecStatus::noMemory;
    return take;
  }
  chunkLeft_ -= take;
  if (chunkLeft_ != 0) return take;
  stage_ = Stage::chunkHead;
  if (chunkCheck(chunk.data(), chunkLength_) !=
      readLe64(chunk.data() + kChunkHeadBytes + chunkLength_)) {
    status = refuse(CodecStatus::checksum, "A metadata chunk does not match its checksum.");
  }
  return take;
}

size_t FramedPushReader::readSkipped(const uint8_t* bytes, size_t size, CodecStatus& status) {
  const size_t take = static_cast<size_t>(std::min<uint64_t>(size, chunkLeft_));
  // The data goes into the hash; the check's bytes into small_, wherever the piece ends.
  const uint64_t at = uint64_t{chunkLength_} + kChunkCheckBytes - chunkLeft_;
  // For 10 bytes of data arriving in pieces of 7, 8 and 3: the first is all data; the second
  // starts at 7, so 3 bytes are hashed and 5 go to small_[0..4]; the third starts at 15 and fills
  // small_[5..7].
  const size_t data = at < chunkLength_
                          ? static_cast<size_t>(std::min<uint64_t>(take, chunkLength_ - at))
                          : 0;
  skippedCheck_.add(bytes, data);
  if (take > data) std::memcpy(small_ + (at + data - chunkLength_), bytes + data, take - data);
  chunkLeft_ -= take;
  if (chunkLeft_ != 0) return take;
  stage_ = Stage::chunkHead;
  smallSize_ = 0;
  if (skippedCheck_.value() != readLe64(small_)) {
    status = refuse(CodecStatus::checksum, "An ancillary chunk does not match its checksum.");
  }
  return take;
}

size_t FramedPushReader::readIndex(const uint8_t* bytes, size_t size, CodecStatus& status) {
  const size_t take = static_cast<size_t>(std::min<uint64_t>(size, chunkLeft_));
  // small_ holds the strip count, then the check.
  for (size_t k = 0; k < take;) {
    // Worked out afresh on each turn, so a piece may end anywhere. With 3 strips the data is 40
    // bytes: 0 to 3 are the count, 4 to 39 the entries, and 40 to 47 the check, which goes to
    // small_[4..11].
    const uint64_t at = uint64_t{chunkLength_} + kChunkCheckBytes - chunkLeft_;
    if (at < kStripCountBytes) {
      small_[at] = bytes[k];
      indexCheck_.add(bytes + k, 1);
      ++k;
      --chunkLeft_;
    } else if (at < chunkLength_) {
      const size_t run = static_cast<size_t>(std::min<uint64_t>(take - k, chunkLength_ - at));
      indexCheck_.add(bytes + k, run);
      indexEntries_.add(bytes + k, run);
      k += run;
      chunkLeft_ -= run;
    } else {
      small_[kStripCountBytes + (at - chunkLength_)] = bytes[k];
      ++k;
      --chunkLeft_;
    }
  }
  if (chunkLeft_ != 0) return take;
  stage_ = Stage::chunkHead;
  // The checksum is judged first, so that altered bytes are reported as such and not as a
  // disagreement. The entries are then compared by hash with those startChunk gathered, which
  // covers each strip's offset and length.
  if (indexCheck_.value() != readLe64(small_ + kStripCountBytes)) {
    status = refuse(CodecStatus::checksum, "The index does not match its checksum.");
  } else if (readLe32(small_) != uint32_t(header_.strips)) {
    status = refuse(CodecStatus::damaged, "The index's strip count disagrees with the header.");
  } else if (indexEntries_.value() != expectedEntries_.value()) {
    status = refuse(CodecStatus::damaged, kStripsDisagree);
  }
  return take;
}

size_t FramedPushReader::readTrailer(const uint8_t* bytes, size_t size, CodecStatus& status) {
  // smallSize_ starts at 8 because the head was kept, so 16 more bytes complete the trailer's 24.
  const size_t take = std::min(size, kTrailerBytes - smallSize_);
  std::memcpy(small_ + smallSize_, bytes, take);
  smallSize_ += take;
  if (smallSize_ < kTrailerBytes) return take;
  stage_ = Stage::done;
  if (chunkCheck(small_, kTrailerDataBytes) != readLe64(small_ + kChunkHeadBytes + 8)) {
    status = refuse(CodecStatus::checksum, "The trailer does not match its checksum.");
  } else if (readLe64(small_ + kChunkHeadBytes) != indexAt_) {
    status = refuse(CodecStatus::damaged, "The trailer does not point at an index that fits.");
  }
  return take;
}

CodecStatus FramedPushReader::endPiece() {
  // A strip marked inPiece is complete, and so counted, once push has taken the whole piece. One
  // still arriving gathers in own and needs no copy.
  for (int32_t k = 0; k < heldCount_; ++k) {
    HeldStrip& strip = held_[k];
    if (!strip.inPiece) continue;
    strip.own.clear();
    if (!strip.own.append(strip.bytes, size_t{strip.length} + kChunkCheckBytes)) {
      return CodecStatus::noMemory;
    }
    strip.bytes = strip.own.data();
    strip.inPiece = false;
  }
  return CodecStatus::ok;
}

CodecStatus FramedPushReader::finish() {
  // No strip can be waiting here: the trailer is read only after the index, which needs every
  // strip, and the last strip sets off decoding.
  if (stage_ == Stage::done) return CodecStatus::ok;
  if (stage_ == Stage::lead) {
    return refuse(CodecStatus::damaged, smallSize_ < kLeadBytes
                                            ? "The file ends inside its signature and version."
                                            : "The file ends inside its header.");
  }
  // Complete strips still held are decoded on the way, so their rows reach the sink even when the
  // file is cut short.
  return refuse(CodecStatus::damaged, kNotEnded);
}

}  // namespace zantro
