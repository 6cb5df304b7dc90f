#include "codec/pipeline/compress.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "codec/pipeline/compress_threads.h"
#include "codec/format/file_format.h"
#include "codec/palette/low_bit_palette.h"
#include "codec/transform/plane_stage.h"
#include "entropy/sequence_writer.h"

namespace zantro {
namespace {

// The records of one image: the three planes', then at levels 1 and 2 the offsets' and the
// palette's.
constexpr int kMaxRecords = kPlaneRecords + 2;

// Codes the three planes' residuals into payloads[0..2], R, G, B, and at levels 1 and 2 the
// low-bit payloads into payloads[3..4]. The residuals are computed twice from the pixels: a
// first pass finds each plane's minimum and maximum, which its writer needs before the first
// value, and the image's colours; the second codes the three planes and the offsets side by
// side.
CodecStatus codeRecords(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                        SequenceBuffer* payloads, CoderFault& fault) {
  ResidualRows rows;
  std::unique_ptr<LowBitEncoder> lowBits;
  if (level != 0) {
    lowBits.reset(new (std::nothrow) LowBitEncoder);
    if (!lowBits) return CodecStatus::noMemory;
    const CodecStatus status = lowBits->start(width, height, level);
    if (status != CodecStatus::ok) return status;
  }
  if (!rows.start(pixels, width, height, level)) return CodecStatus::noMemory;
  int32_t minimum[kPlaneRecords] = {INT32_MAX, INT32_MAX, INT32_MAX};
  int32_t maximum[kPlaneRecords] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* residuals = rows.next();
    for (int k = 0; k < kPlaneRecords; ++k, residuals += width) {
      widenRange(residuals, width, minimum[k], maximum[k]);
    }
    if (lowBits) lowBits->addRow(pixels.rows[y]);
  }
  std::unique_ptr<SequenceWriter[]> writers(new (std::nothrow) SequenceWriter[kPlaneRecords]);
  if (!writers || !rows.start(pixels, width, height, level)) return CodecStatus::noMemory;
  // Reports a writer's failure with its fault.
  const auto failed = [&fault](const SequenceWriter& writer, SequenceStatus status) {
    fault = writer.fault;
    return codecStatusOf(status);
  };
  for (int k = 0; k < kPlaneRecords; ++k) {
    const SequenceStatus status =
        openSequenceWriter(writers[k], minimum[k], maximum[k], width * height, payloads[k]);
    if (status != SequenceStatus::ok) return failed(writers[k], status);
  }
  if (lowBits) {
    const CodecStatus status = lowBits->settle(fault);
    if (status != CodecStatus::ok) return status;
  }
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* residuals = rows.next();
    for (int k = 0; k < kPlaneRecords; ++k, residuals += width) {
      const SequenceStatus status = writeValues(writers[k], residuals, width);
      if (status != SequenceStatus::ok) return failed(writers[k], status);
    }
    if (lowBits) {
      const CodecStatus status = lowBits->codeRow(pixels.rows[y], fault);
      if (status != CodecStatus::ok) return status;
    }
  }
  return lowBits ? lowBits->finish(payloads[kPlaneRecords], payloads[kPlaneRecords + 1], fault)
                 : CodecStatus::ok;
}

}  // namespace

CodecStatus compressPixels(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                           uint8_t*& file, size_t& fileSize, CoderFault& fault, int32_t threads) {
  file = nullptr;
  fileSize = 0;
  fault = nullptr;
  SequenceBuffer payloads[kMaxRecords];
  // An image without columns has no pixels: its rows are never visited, so none are kept
  // (a row table for 2^24 empty rows alone would take 128 MiB).
  const int32_t heldRows = width > 0 ? height : 0;
  CodecStatus status = CodecStatus::ok;
  const bool threaded =
      threads > 1 && width > 0 && heldRows > 0 &&
      codeRecordsOnThreads(pixels, width, heldRows, level, threads, payloads, status, fault);
  if (!threaded) status = codeRecords(pixels, width, heldRows, level, payloads, fault);
  if (status != CodecStatus::ok) return status;

  const int records = level != 0 ? kMaxRecords : kPlaneRecords;
  size_t size = kFileHeaderBytes;
  for (int k = 0; k < records; ++k) size += recordBytes(payloads[k]);
  uint8_t* const bytes = static_cast<uint8_t*>(std::malloc(size));
  if (bytes == nullptr) return CodecStatus::noMemory;
  writeFileHeader(FileHeader{level, height, width}, bytes);
  uint8_t* out = bytes + kFileHeaderBytes;
  for (int k = 0; k < records; ++k) {
    out = writeRecord(payloads[k], out);
    freeSequenceBuffer(payloads[k]);
  }
  file = bytes;
  fileSize = size;
  return CodecStatus::ok;
}

}  // namespace zantro
