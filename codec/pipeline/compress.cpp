#include "codec/pipeline/compress.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/call_memory.h"
#include "codec/format/file_format.h"
#include "codec/pipeline/record_coding.h"
#include "codec/task_threads.h"

namespace zantro {
namespace {

// The records of one image: the three planes', then at levels 1 and 2 the offsets' and the
// palette's.
constexpr int kMaxRecords = kPlaneRecords + 2;

}  // namespace

namespace {

// Where a file goes: a new block, or the caller's buffer.
struct FileTarget {
  uint8_t* into = nullptr;  // null: a new block
  size_t capacity = 0;
  uint8_t* file = nullptr;
  size_t size = 0;
};

CodecStatus compressTo(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                       FileTarget& target, CoderFault& fault, int32_t threads) {
  fault = nullptr;
  SequenceBuffer payloads[kMaxRecords];
  // An image without columns has no pixels: its rows are never visited, so none are kept
  // (a row table for 2^24 empty rows alone would take 128 MiB).
  const int32_t heldRows = width > 0 ? height : 0;
  {
    // The threads live until the records are coded: assembling the file needs none.
    CallThreads callThreads(heldRows > 0 ? threads : 1);
    const CodecStatus status =
        codeRecords(pixels, width, heldRows, level, callThreads, payloads, fault);
    if (status != CodecStatus::ok) return status;
  }

  const int records = level != 0 ? kMaxRecords : kPlaneRecords;
  size_t size = kFileHeaderBytes;
  for (int k = 0; k < records; ++k) size += recordBytes(payloads[k]);
  uint8_t* bytes = target.into;
  if (bytes == nullptr) {
    bytes = static_cast<uint8_t*>(allocateBlock(size));
    if (bytes == nullptr) return CodecStatus::noMemory;
  } else if (size > target.capacity) {
    return CodecStatus::outputFull;
  }
  writeFileHeader(FileHeader{level, height, width}, bytes);
  uint8_t* out = bytes + kFileHeaderBytes;
  for (int k = 0; k < records; ++k) {
    out = writeRecord(payloads[k], out);
    freeSequenceBuffer(payloads[k]);
  }
  target.file = bytes;
  target.size = size;
  return CodecStatus::ok;
}

// The most bytes a record of count values takes: its length word, the payload's header, and
// each block's frame. A block of n symbols takes at most 15 bits per symbol (every count is at
// least 1/2^15 of the scale), plus what rounding the range loses (under 2^-9 of a bit per
// symbol, the range staying at least 2^24), plus the coder's last word and a carry; its length
// prefix takes at most 3 bytes below 2^21.
constexpr uint64_t kFramePrefixBound = 3;
// The distinct colours of any image, which bound its palette.
constexpr int64_t kColourCount = int64_t{1} << 24;
constexpr uint64_t kFrameTailBound = 8;
uint64_t recordBound(int64_t count) {
  const uint64_t blocks = static_cast<uint64_t>(blockCount(count));
  const uint64_t symbols = static_cast<uint64_t>(count > 0 ? count : 0);
  const uint64_t codeBytes = (15 * symbols + 7) / 8 + symbols / 256;
  return kRecordLengthBytes + kSequenceHeaderBytes + blocks * (kFramePrefixBound + kFrameTailBound) +
         codeBytes;
}

}  // namespace

CodecStatus compressPixels(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                           uint8_t*& file, size_t& fileSize, CoderFault& fault, int32_t threads) {
  file = nullptr;
  fileSize = 0;
  FileTarget target;
  const CodecStatus status = compressTo(pixels, width, height, level, target, fault, threads);
  if (status != CodecStatus::ok) return status;
  file = target.file;
  fileSize = target.size;
  return CodecStatus::ok;
}

CodecStatus compressPixelsInto(const PixelRows& pixels, int32_t width, int32_t height,
                               int32_t level, uint8_t* out, size_t capacity, size_t& fileSize,
                               CoderFault& fault, int32_t threads) {
  fileSize = 0;
  FileTarget target;
  target.into = out;
  target.capacity = capacity;
  const CodecStatus status = compressTo(pixels, width, height, level, target, fault, threads);
  if (status == CodecStatus::ok) fileSize = target.size;
  return status;
}

uint64_t classicFileBound(int64_t width, int64_t height, int32_t level) {
  if (width < 0 || height < 0 || width * height > (int64_t{1} << 31)) return 0;
  const int64_t pixels = width * height;
  // The three colour records hold a value per pixel; at levels 1 and 2 so do the offsets, and
  // the palette holds an entry per distinct colour: at most one per pixel, and no more than
  // there are 24-bit colours.
  uint64_t bound = kFileHeaderBytes + kPlaneRecords * recordBound(pixels);
  if (level != 0) {
    bound += recordBound(pixels) + recordBound(std::min<int64_t>(pixels, kColourCount));
  }
  return bound;
}

}  // namespace zantro
