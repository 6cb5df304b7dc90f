#include "codec/decompress.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "codec/decompress_threads.h"
#include "codec/low_bit_palette.h"
#include "codec/plane_stage.h"
#include "entropy/sequence_reader.h"

namespace zantro {

CodecStatus readImageHeader(const uint8_t* data, size_t size, FileHeader& header) {
  if (!readFileHeader(data, size, header)) return CodecStatus::damaged;
  // A header promising more than the file holds is refused before its planes are allocated.
  const int64_t sampleCount = int64_t{header.width} * header.height;
  const uint64_t records = size - kFileHeaderBytes;
  if (records < static_cast<uint64_t>(kPlaneRecords * minimumPlaneRecordBytes(sampleCount))) {
    return CodecStatus::damaged;
  }
  return CodecStatus::ok;
}

CodecStatus decompressPixels(const uint8_t* data, size_t size, const FileHeader& header,
                             PixelRows& pixels, CoderFault& fault, int32_t threads) {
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
  // straight into the pixels: no plane is held.
  std::unique_ptr<uint8_t[]> payloads[kPlaneRecords];
  std::unique_ptr<SequenceReader[]> readers(new (std::nothrow) SequenceReader[kPlaneRecords]);
  if (!readers) return CodecStatus::noMemory;
  for (int k = 0; k < kPlaneRecords; ++k) {
    int32_t length = 0;
    const CodecStatus status =
        readPayloadRecord(records, maximumPlanePayloadBytes(sampleCount), payloads[k], length);
    if (status != CodecStatus::ok) return status;
    const SequenceStatus opened = openSequence(readers[k], payloads[k].get(), length);
    if (opened != SequenceStatus::ok) {
      fault = readers[k].fault;
      return codecStatusOf(opened);
    }
    if (readers[k].count != sampleCount) return CodecStatus::damaged;
  }

  // At levels 1 and 2 the offsets and palette records are read before any row is decoded,
  // and each row's offsets are decoded beside its colours.
  std::unique_ptr<LowBitRows> lowBits;
  if (level != 0) {
    lowBits.reset(new (std::nothrow) LowBitRows);
    if (!lowBits) return CodecStatus::noMemory;
    const CodecStatus status = lowBits->start(width, heldRows, level, records, fault);
    if (status != CodecStatus::ok) return status;
  }

  if (threads > 1 && width > 0 && heldRows > 0) {
    CodecStatus status = CodecStatus::ok;
    if (decodeRowsOnThreads(readers.get(), lowBits.get(), width, heldRows, threads, pixels, status,
                            fault)) {
      if (status != CodecStatus::ok) return status;
      readers.reset();
      for (std::unique_ptr<uint8_t[]>& payload : payloads) payload.reset();
      return lowBits ? lowBits->finish(pixels, threads) : CodecStatus::ok;
    }
  }

  SampleRows samples;
  const size_t rowValues = static_cast<size_t>(std::max(width, 1));
  std::unique_ptr<int32_t[]> rows(new (std::nothrow) int32_t[(kPlaneRecords + 1) * rowValues]);
  if (!rows || !samples.start(width, heldRows)) return CodecStatus::noMemory;
  // At levels 1 and 2 the offsets are the fourth reader in step.
  SequenceReader* const inStep[kPlaneRecords + 1] = {&readers[0], &readers[1], &readers[2],
                                                     lowBits ? &lowBits->offsets() : nullptr};
  int32_t* const outs[kPlaneRecords + 1] = {rows.get(), rows.get() + rowValues,
                                            rows.get() + 2 * rowValues, rows.get() + 3 * rowValues};
  const int32_t readerCount = lowBits ? kPlaneRecords + 1 : kPlaneRecords;
  for (int32_t y = 0; y < heldRows; ++y) {
    if (!readValuesInStep(inStep, outs, readerCount, width)) {
      for (int32_t k = 0; k < readerCount; ++k) {
        if (inStep[k]->fault != nullptr) {
          fault = inStep[k]->fault;
          return CodecStatus::coderError;
        }
      }
      return CodecStatus::damaged;
    }
    samples.next(outs[0], outs[1], outs[2], pixels.rows[y]);
    if (lowBits) {
      const CodecStatus status = lowBits->addRow(outs[3], pixels.rows[y]);
      if (status != CodecStatus::ok) return status;
    }
  }
  readers.reset();
  for (std::unique_ptr<uint8_t[]>& payload : payloads) payload.reset();
  return lowBits ? lowBits->finish(pixels) : CodecStatus::ok;
}

}  // namespace zantro
