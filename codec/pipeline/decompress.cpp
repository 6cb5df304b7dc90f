#include "codec/pipeline/decompress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "base/call_memory.h"
#include "codec/format/scrambler.h"
#include "codec/palette/low_bit_palette.h"
#include "codec/pipeline/row_decoding.h"
#include "codec/task_threads.h"
#include "entropy/sequence_reader.h"

namespace zantro {
namespace {


// decompressPixels, and when bands is not null every row handed to its sink: at level 0 each
// band as soon as it is packed, else every row once every pixel is.
CodecStatus decodeFile(const uint8_t* data, size_t size, const FileHeader& header,
                       PixelRows& pixels, CoderFault& fault, int32_t threads,
                       const RowBands* bands) {
  fault = nullptr;
  const int32_t width = header.width;
  const int32_t level = header.level;
  // An image without columns has no pixels: its rows are never visited, so none are kept.
  const int32_t heldRows = width > 0 ? header.height : 0;
  const int64_t sampleCount = int64_t{width} * header.height;
  const int64_t recordBytes = static_cast<int64_t>(
      std::min<uint64_t>(size - kFileHeaderBytes, static_cast<uint64_t>(INT64_MAX)));
  RecordInput records{data + kFileHeaderBytes, recordBytes};

  // The three colour records are decoded in step, a row at a time, and each row goes
  // straight into the pixels: no plane is held. Each payload is decoded where it lies in the
  // file, its frames unscrambled as they load.
  BlockArray<SequenceReader> readers = allocateArray<SequenceReader>(kPlaneRecords);
  if (!readers) return CodecStatus::noMemory;
  for (int k = 0; k < kPlaneRecords; ++k) {
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    const CodecStatus status =
        findPayloadRecord(records, maximumPlanePayloadBytes(sampleCount), payload, length);
    if (status != CodecStatus::ok) return status;
    const SequenceStatus opened = openSequence(readers[k], payload, length, kByteMask);
    if (opened != SequenceStatus::ok) {
      fault = readers[k].fault;
      return codecStatusOf(opened);
    }
    if (readers[k].count != sampleCount) return CodecStatus::damaged;
  }

  // At levels 1 and 2 the offsets and palette records are read before any row is decoded,
  // and each row's offsets are decoded beside its colours.
  BlockObject<LowBitDecoder> lowBits;
  if (level != 0) {
    lowBits = allocateObject<LowBitDecoder>();
    if (!lowBits) return CodecStatus::noMemory;
    const CodecStatus status = lowBits->start(width, heldRows, level, records, fault);
    if (status != CodecStatus::ok) return status;
  }

  // The call's threads serve every pass: the rows' decoding, then the low-bit stage's last.
  CallThreads callThreads(heldRows > 0 ? threads : 1);
  if (heldRows > 0) {
    const CodecStatus status = decodeRows(readers.get(), lowBits.get(), width, heldRows,
                                          callThreads, pixels, lowBits ? nullptr : bands, fault);
    if (status != CodecStatus::ok) return status;
  }
  readers.reset();
  if (!lowBits) return CodecStatus::ok;  // a sink has had every band already
  const CodecStatus status = lowBits->finish(pixels, callThreads);
  if (status != CodecStatus::ok || bands == nullptr) return status;
  return handRows(*bands, pixels, 0, pixels.height) ? CodecStatus::ok : CodecStatus::stopped;
}

}  // namespace

CodecStatus decompressPixels(const uint8_t* data, size_t size, const FileHeader& header,
                             PixelRows& pixels, CoderFault& fault, int32_t threads) {
  return decodeFile(data, size, header, pixels, fault, threads, nullptr);
}

CodecStatus decompressToSink(const uint8_t* data, size_t size, const FileHeader& header,
                             const RowSink& sink, CoderFault& fault, int32_t threads) {
  fault = nullptr;
  const int32_t width = header.width;
  const int32_t heldRows = width > 0 ? header.height : 0;
  RowBands bands;
  bands.sink = &sink;
  bands.stride = pixelRowBytes(width);
  bands.rows = static_cast<int32_t>(
      std::clamp<size_t>(kSinkBandBytes / std::max<size_t>(bands.stride, 1), 1,
                         static_cast<size_t>(std::max(heldRows, 1))));
  if (bands.rows > 1 && bands.rows < heldRows) bands.rows -= bands.rows % kPairRows;
  PixelRows pixels;
  BlockArray<uint8_t> held;
  if (header.level == 0 && heldRows > 0) {
    // Each row is final as soon as it is packed: the rows take turns in one band, or in two
    // bands of one row, so that a pair can span them.
    const int32_t ringRows = std::min(heldRows, bands.rows > 1 ? bands.rows : kPairRows);
    held = allocateArray<uint8_t>(bands.stride * static_cast<size_t>(ringRows));
    if (!held || !viewPixelRows(pixels, held.get(), bands.stride, heldRows, ringRows)) {
      return CodecStatus::noMemory;
    }
  } else if (!allocatePixelRows(pixels, width, heldRows)) {
    return CodecStatus::noMemory;
  }
  return decodeFile(data, size, header, pixels, fault, threads, &bands);
}

}  // namespace zantro
