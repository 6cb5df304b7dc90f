#include "codec/decompress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "codec/codec_status.h"
#include "codec/image_limits.h"
#include "codec/image_types.h"
#include "codec/low_bit_palette.h"
#include "codec/plane_stage.h"
#include "codec/records.h"
#include "codec/scrambler.h"
#include "entropy/sequence_reader.h"
#include "imageio/bmp_writer.h"
#include "imageio/file_handle.h"
#include "imageio/file_size.h"

namespace zantro {
namespace {

constexpr int32_t kMaxLevel = 2;
constexpr int kPlaneRecords = 3;

struct FileHeader {
  int32_t level = 0;
  int32_t height = 0;
  int32_t width = 0;
};

bool readWord(FILE* file, int32_t& value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
    return false;
  }
  value = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                               uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
  return true;
}

// False for a file shorter than the header or a header no compressor writes.
bool readHeader(FILE* file, FileHeader& header) {
  uint8_t levelByte = 0;
  int32_t height = 0;
  int32_t width = 0;
  if (std::fread(&levelByte, 1, 1, file) != 1 || !readWord(file, height) ||
      !readWord(file, width)) {
    return false;
  }
  header.level = scrambleByte(levelByte);
  header.height = scrambleWord(height);
  header.width = scrambleWord(width);
  return header.level <= kMaxLevel && imageSizeSupported(header.width, header.height);
}

// The one line for a failed stage; false so that callers can return it.
bool reportFailure(CodecStatus status) {
  std::printf(status == CodecStatus::noMemory ? "Not enough memory\n"
                                              : "Compressed file is damaged or truncated\n");
  return false;
}

}  // namespace

bool decompressImage(const char* inputPath, const char* outputPath) {
  FileHandle input = openFile(inputPath, "rb");
  if (!input) {
    return false;
  }
  FileHeader header;
  if (!readHeader(input.get(), header)) {
    return reportFailure(CodecStatus::damaged);
  }
  const int32_t width = header.width;
  const int32_t height = header.height;
  const int32_t level = header.level;
  // An image without columns has no pixels: its rows are never visited, so none are kept,
  // and the BMP is its headers alone.
  const int32_t heldRows = width > 0 ? height : 0;

  // A header promising more than the file holds is refused before its planes are allocated.
  RecordInput records{input.get(), streamBytesLeft(input.get())};
  const int64_t sampleCount = int64_t{width} * height;
  if (records.remaining < kPlaneRecords * minimumPlaneRecordBytes(sampleCount)) {
    return reportFailure(CodecStatus::damaged);
  }

  // The three colour records are decoded in step, a row at a time, and each row goes
  // straight into the pixels: no plane is held.
  std::unique_ptr<uint8_t[]> payloads[kPlaneRecords];
  std::unique_ptr<SequenceReader[]> readers(new (std::nothrow) SequenceReader[kPlaneRecords]);
  if (!readers) return reportFailure(CodecStatus::noMemory);
  for (int k = 0; k < kPlaneRecords; ++k) {
    int32_t length = 0;
    const CodecStatus status =
        readPayloadRecord(records, maximumPlanePayloadBytes(sampleCount), payloads[k], length);
    if (status != CodecStatus::ok) return reportFailure(status);
    if (openSequence(readers[k], payloads[k].get(), length) != SequenceStatus::ok ||
        readers[k].count != sampleCount) {
      return reportFailure(CodecStatus::damaged);
    }
  }

  // At levels 1 and 2 the offsets and palette records are read before any row is decoded,
  // and each row's offsets are decoded beside its colours.
  std::unique_ptr<LowBitRows> lowBits;
  if (level != 0) {
    lowBits.reset(new (std::nothrow) LowBitRows);
    if (!lowBits) return reportFailure(CodecStatus::noMemory);
    const CodecStatus status = lowBits->start(width, heldRows, level, records);
    if (status != CodecStatus::ok) return reportFailure(status);
  }

  PixelRows pixels;
  SampleRows samples;
  const size_t rowValues = static_cast<size_t>(std::max(width, 1));
  std::unique_ptr<int32_t[]> rows(new (std::nothrow) int32_t[(kPlaneRecords + 1) * rowValues]);
  if (!rows || !samples.start(width, heldRows) || !allocatePixelRows(pixels, width, heldRows)) {
    return reportFailure(CodecStatus::noMemory);
  }
  // At levels 1 and 2 the offsets are the fourth reader in step.
  SequenceReader* const inStep[kPlaneRecords + 1] = {&readers[0], &readers[1], &readers[2],
                                                     lowBits ? &lowBits->offsets() : nullptr};
  int32_t* const outs[kPlaneRecords + 1] = {rows.get(), rows.get() + rowValues,
                                            rows.get() + 2 * rowValues, rows.get() + 3 * rowValues};
  const int32_t readerCount = lowBits ? kPlaneRecords + 1 : kPlaneRecords;
  for (int32_t y = 0; y < heldRows; ++y) {
    if (!readValuesInStep(inStep, outs, readerCount, width)) {
      return reportFailure(CodecStatus::damaged);
    }
    samples.next(outs[0], outs[1], outs[2], pixels.rows[y]);
    if (lowBits) {
      const CodecStatus status = lowBits->addRow(outs[3], pixels.rows[y]);
      if (status != CodecStatus::ok) return reportFailure(status);
    }
  }
  readers.reset();
  for (std::unique_ptr<uint8_t[]>& payload : payloads) payload.reset();

  if (lowBits) {
    const CodecStatus status = lowBits->finish(pixels);
    if (status != CodecStatus::ok) {
      return reportFailure(status);
    }
    lowBits.reset();
  }

  // Every record has been read: only now does the BMP come into being.
  const bool written = writeBmp(outputPath, pixels.rows, width, height);
  input.reset();
  freePixelRows(pixels);
  return written;
}

}  // namespace zantro
