#include "codec/pipeline/decompress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "codec/pipeline/decompress_threads.h"
#include "codec/palette/low_bit_palette.h"
#include "codec/transform/plane_stage.h"
#include "codec/format/scrambler.h"
#include "entropy/sequence_reader.h"

namespace zantro {
namespace {

// A sink takes rows in bands of about this many bytes: small enough that a band the decoder
// has just written is still in cache when the sink reads it.
constexpr size_t kBandBytes = size_t{1} << 18;
// The one-thread loop decodes and rebuilds this many rows at a time.
constexpr int32_t kRowsAtOnce = 2;

// A sink and the shape of the bands it takes.
struct RowBands {
  const RowSink* sink = nullptr;
  size_t stride = 0;
  int32_t rows = 1;  // rows per band
};

// Hands rows first..end - 1 of pixels to the sink, a band at a time; each band's rows must lie
// stride bytes apart.
bool handRows(const RowBands& bands, const PixelRows& pixels, int32_t first, int32_t end) {
  for (int32_t y = first; y < end; y += bands.rows) {
    const int32_t count = std::min(bands.rows, end - y);
    if (!bands.sink->take(bands.sink->user, pixels.rows[y], bands.stride, y, count)) {
      return false;
    }
  }
  return true;
}

// The end of a decoding once every row is decoded: the low-bit stage's last pass, when there
// is one, and then every row to the sink, when one is owed them.
CodecStatus finishRows(LowBitRows* lowBits, PixelRows& pixels, int32_t threads,
                       const RowBands* owed) {
  const CodecStatus status = lowBits ? lowBits->finish(pixels, threads) : CodecStatus::ok;
  if (status != CodecStatus::ok || owed == nullptr) return status;
  return handRows(*owed, pixels, 0, pixels.height) ? CodecStatus::ok : CodecStatus::stopped;
}

// decompressPixels, and when bands is not null each finished band of rows handed to its sink:
// at level 0 on one thread as soon as the band is packed, else once every pixel is.
CodecStatus decodeRows(const uint8_t* data, size_t size, const FileHeader& header,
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
  std::unique_ptr<SequenceReader[]> readers(new (std::nothrow) SequenceReader[kPlaneRecords]);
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
      return finishRows(lowBits.get(), pixels, threads, bands);
    }
  }

  SampleRows samples;
  // Rows are decoded and rebuilt two at a time: each reader's values of two rows lie back to
  // back.
  const size_t rowValues = static_cast<size_t>(std::max(width, 1));
  const size_t pairValues = static_cast<size_t>(kRowsAtOnce) * rowValues;
  std::unique_ptr<int32_t[]> rows(new (std::nothrow) int32_t[(kPlaneRecords + 1) * pairValues]);
  if (!rows || !samples.start(width, heldRows)) return CodecStatus::noMemory;
  // At levels 1 and 2 the offsets are the fourth reader in step.
  SequenceReader* const inStep[kPlaneRecords + 1] = {&readers[0], &readers[1], &readers[2],
                                                     lowBits ? &lowBits->offsets() : nullptr};
  int32_t* const outs[kPlaneRecords + 1] = {rows.get(), rows.get() + pairValues,
                                            rows.get() + 2 * pairValues,
                                            rows.get() + 3 * pairValues};
  const int32_t readerCount = lowBits ? kPlaneRecords + 1 : kPlaneRecords;
  // At level 0 a sink takes each band as soon as it is packed: a pair never spans two bands.
  const RowBands* const handed = lowBits ? nullptr : bands;
  for (int32_t y = 0; y < heldRows;) {
    const bool two = y + 1 < heldRows && (handed == nullptr || (y + 1) % handed->rows != 0);
    const int32_t count = two ? kRowsAtOnce : 1;
    if (!readValuesInStep(inStep, outs, readerCount, count * width)) {
      for (int32_t k = 0; k < readerCount; ++k) {
        if (inStep[k]->fault != nullptr) {
          fault = inStep[k]->fault;
          return CodecStatus::coderError;
        }
      }
      return CodecStatus::damaged;
    }
    if (two) {
      samples.nextTwo(outs[0], outs[1], outs[2], pixels.rows[y], pixels.rows[y + 1]);
    } else {
      samples.next(outs[0], outs[1], outs[2], pixels.rows[y]);
    }
    for (int32_t row = 0; row < count; ++row, ++y) {
      if (lowBits) {
        const CodecStatus status = lowBits->addRow(outs[3] + row * rowValues, pixels.rows[y]);
        if (status != CodecStatus::ok) return status;
      } else if (handed != nullptr && ((y + 1) % handed->rows == 0 || y + 1 == heldRows)) {
        if (!handRows(*handed, pixels, y - y % handed->rows, y + 1)) return CodecStatus::stopped;
      }
    }
  }
  readers.reset();
  // At level 0 the sink has had every band already.
  return finishRows(lowBits.get(), pixels, 1, lowBits ? bands : nullptr);
}

}  // namespace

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
  return decodeRows(data, size, header, pixels, fault, threads, nullptr);
}

CodecStatus decompressToSink(const uint8_t* data, size_t size, const FileHeader& header,
                             const RowSink& sink, CoderFault& fault, int32_t threads) {
  fault = nullptr;
  const int32_t width = header.width;
  const int32_t heldRows = width > 0 ? header.height : 0;
  RowBands bands;
  bands.sink = &sink;
  bands.stride = size_t{3} * static_cast<size_t>(width);
  bands.rows = static_cast<int32_t>(
      std::clamp<size_t>(kBandBytes / std::max<size_t>(bands.stride, 1), 1,
                         static_cast<size_t>(std::max(heldRows, 1))));
  PixelRows pixels;
  std::unique_ptr<uint8_t[]> band;
  if (header.level == 0 && threads <= 1 && heldRows > 0) {
    // Each row is final as soon as it is packed: the rows take turns in one band.
    band.reset(new (std::nothrow) uint8_t[bands.stride * static_cast<size_t>(bands.rows)]);
    if (!band || !viewPixelRows(pixels, band.get(), bands.stride, heldRows, bands.rows)) {
      return CodecStatus::noMemory;
    }
  } else if (!allocatePixelRows(pixels, width, heldRows)) {
    return CodecStatus::noMemory;
  }
  return decodeRows(data, size, header, pixels, fault, threads, &bands);
}

}  // namespace zantro
