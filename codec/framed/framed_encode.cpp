/*
 * Builds framed files by driving a FramedWriter, which passes its bytes to a sink. encodeFramed
 * has the whole image at hand and collects the file in a GrowingFile, through put for bytes to
 * copy and claim for room to be filled in place. FramedStreamEncoder instead gathers arriving rows
 * into a buffer of one run of strips and writes it whenever it is full; it needs start first, then
 * addRows, then finish for the rows still held.
 */
#include "codec/framed/framed_encode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/call_memory.h"
#include "codec/dense/dense_strip.h"
#include "codec/pipeline/compress.h"
#include "codec/image_types.h"
#include "codec/task_threads.h"

namespace zantro {
namespace {

// A file in memory, grown as the writer hands it bytes; or the caller's buffer of a fixed
// capacity, which the file must fit.
struct GrowingFile {
  // Growing may move the block, so room from claim holds only until the next put or claim that
  // grows it.
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool fixed = false;  // the caller's buffer: never grown
  // put and claim can only refuse, without a reason; noMemory and full keep the reason for
  // encodeFramed to turn into a status.
  bool noMemory = false;
  bool full = false;

  // Room for count more bytes; false when memory runs out or the caller's buffer is full.
  bool grow(size_t count, size_t atLeast) {
    // size never exceeds capacity, so the subtraction cannot wrap, as size + count might.
    if (count <= capacity - size) return true;
    if (fixed) {
      full = true;
      return false;
    }
    const size_t wanted = std::max<size_t>({atLeast, size + count, 1 << 16});
    // Kept apart from data until it is known not to be null, so that a failure leaves encodeFramed
    // the pointer it has to release.
    void* const grown = resizeBlock(data, wanted);
    if (grown == nullptr) {
      noMemory = true;
      return false;
    }
    data = static_cast<uint8_t*>(grown);
    capacity = wanted;
    return true;
  }

  static bool put(void* user, const uint8_t* bytes, size_t count) {
    GrowingFile& file = *static_cast<GrowingFile*>(user);
    // Doubling keeps many small writes from resizing each time: a full 65,536-byte block asked for
    // 10 more bytes grows to 131,072.
    if (!file.grow(count, file.capacity * 2)) return false;
    std::memcpy(file.data + file.size, bytes, count);
    file.size += count;
    return true;
  }

  // Room for a run of strips, with some to spare for the index and the trailer that follow.
  static uint8_t* claim(void* user, size_t count) {
    GrowingFile& file = *static_cast<GrowingFile*>(user);
    const size_t slack = size_t{1} << 20;
    // The spare megabyte is only a wish for a growing block; in a fixed buffer count alone has to
    // fit.
    if (!file.grow(count, file.size + count + slack)) return nullptr;
    uint8_t* const room = file.data + file.size;
    // The room counts as part of the file at once, before its bytes are filled in, so the next put
    // lands after it.
    file.size += count;
    return room;
  }
};

}  // namespace

FramedHeader framedHeaderFor(int32_t width, int32_t height, int32_t level, int64_t stripRows,
                             StripCoding coding) {
  FramedHeader header;
  header.coding = coding;
  header.major = majorVersionFor(coding);
  header.width = width;
  header.height = height;
  header.level = level;
  // Must precede the strip count, which is derived from the chosen rows.
  header.stripRows = chooseStripRows(width, height, stripRows);
  header.strips = stripCountFor(height, header.stripRows);
  return header;
}

CodecStatus encodeFramed(const uint8_t* rgb, size_t stride, const FramedHeader& header,
                         const MetadataBytes* metadata, int32_t threads, uint8_t*& file,
                         size_t& fileSize, CoderFault& fault, FramedFault& where,
                         uint8_t* into, size_t capacity) {
  file = nullptr;
  fileSize = 0;
  GrowingFile out;
  if (into != nullptr) {
    out.data = into;
    out.capacity = capacity;
    out.fixed = true;
  }
  FramedWriter writer;
  const ByteSink sink{GrowingFile::put, &out, GrowingFile::claim};
  CodecStatus status = writer.start(header, metadata, sink);
  if (status == CodecStatus::ok) {
    status = writer.writeStrips(rgb, stride, header.strips, threads, fault, where);
  }
  if (status == CodecStatus::ok) status = writer.finish();
  // A refusal by the sink comes back as stopped. The two flags tell it from a real stop of the
  // call, which sets neither and keeps its status.
  if (status == CodecStatus::stopped && out.noMemory) status = CodecStatus::noMemory;
  if (status == CodecStatus::stopped && out.full) status = CodecStatus::outputFull;
  if (status != CodecStatus::ok) {
    // Only a block grown here is released; a fixed buffer stays the caller's even on failure.
    if (!out.fixed) releaseBlock(out.data);
    return status;
  }
  // A grown block passes to the caller here, as GrowingFile has no destructor to free it. With a
  // fixed buffer, file is into itself.
  file = out.data;
  fileSize = out.size;
  return CodecStatus::ok;
}

uint64_t framedFileBound(const FramedHeader& header, const MetadataBytes* metadata) {
  uint64_t bound = kHeaderChunkEnd;
  for (int k = 0; metadata != nullptr && k < kMetadataKinds; ++k) {
    // An empty kind adds nothing to the bound, not even a chunk frame.
    if (metadata[k].size != 0) bound += kChunkFrameBytes + metadata[k].size;
  }
  // Every strip but the last is a full one.
  const auto stripBound = [&header](int32_t rows) {
    return header.coding == kDenseStrips ? denseStripBound(header.width, rows)
                                         : classicFileBound(header.width, rows, header.level);
  };
  if (header.strips > 0) {
    const int32_t last = header.strips - 1;
    bound += static_cast<uint64_t>(last) *
             (kChunkFrameBytes + kStripNumberBytes + stripBound(header.stripRows));
    bound += kChunkFrameBytes + kStripNumberBytes + stripBound(stripRowCount(header, last));
  }
  bound += kChunkFrameBytes + 4 + uint64_t{kIndexEntryBytes} * static_cast<uint64_t>(header.strips);
  return bound + kTrailerBytes;
}

CodecStatus FramedStreamEncoder::start(const FramedHeader& header, const MetadataBytes* metadata,
                                       int32_t threads, const ByteSink& sink) {
  threads_ = std::max(1, threads);
  // One strip per thread, but no more than the image has: 8 threads and 3 strips give 3. The floor
  // of 1 holds for an image without strips too.
  runStrips_ = std::max(1, std::min({threads_, header.strips, int32_t{kMaxCallThreads}}));
  rowBytes_ = pixelRowBytes(header.width);
  const size_t runRows = static_cast<size_t>(runStrips_) * static_cast<size_t>(header.stripRows);
  // Without columns or strips there are no pixels to hold, so run_ is not allocated.
  if (rowBytes_ != 0 && header.strips > 0) {
    run_ = allocateArray<uint8_t>(rowBytes_ * runRows);
    if (!run_) return CodecStatus::noMemory;
  }
  return writer_.start(header, metadata, sink);
}

CodecStatus FramedStreamEncoder::flush(CoderFault& fault, FramedFault& where) {
  const int32_t stripRows = header().stripRows;
  // Rounds up, so a short last strip counts: 130 rows of 64 a strip make 3 strips. With no rows
  // held the result is 0 and nothing is written, as when finish follows a run that was just
  // flushed.
  const int32_t strips = (rowsHeld_ + stripRows - 1) / stripRows;
  rowsHeld_ = 0;
  return strips == 0 ? CodecStatus::ok
                     : writer_.writeStrips(run_.get(), rowBytes_, strips, threads_, fault, where);
}

CodecStatus FramedStreamEncoder::addRows(const uint8_t* rgb, size_t stride, int32_t rows,
                                         CoderFault& fault, FramedFault& where) {
  const int32_t runRows = runStrips_ * header().stripRows;
  for (int32_t y = 0; y < rows; ++y) {
    // A row without columns has no bytes to copy but is still counted, so that its strip gets
    // written.
    if (rowBytes_ != 0) {
      std::memcpy(run_.get() + rowBytes_ * static_cast<size_t>(rowsHeld_),
                  rgb + stride * static_cast<size_t>(y), rowBytes_);
    }
    ++rowsHeld_;
    ++rowsIn_;
    // Flushing as soon as the run is full keeps the next row from being copied past the buffer's
    // end. It also means only the flush in finish can see a partly filled strip.
    if (rowsHeld_ == runRows) {
      const CodecStatus status = flush(fault, where);
      if (status != CodecStatus::ok) return status;
    }
  }
  return CodecStatus::ok;
}

CodecStatus FramedStreamEncoder::finish(CoderFault& fault, FramedFault& where) {
  const CodecStatus status = flush(fault, where);
  // The writer is finished only if the last rows were written, so a failed flush returns its own
  // status.
  return status != CodecStatus::ok ? status : writer_.finish();
}

}  // namespace zantro
