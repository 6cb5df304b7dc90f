/*
 * Rebuilds an image from its shifted samples, a palette and per-pixel offsets by driving one
 * LowBitDecoder through start, addRow for the rows from the top, then finish. The samples travel
 * as bytes in the pixel buffer itself, which finish receives last. restoreLowBits makes its own
 * records from values in memory, while the other two functions read the caller's records. The
 * first failing step ends the work, and its status is returned.
 */
#include "tests/support/low_bit_decoding.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "codec/palette/low_bit_decoder.h"
#include "entropy/sequence_reader.h"
#include "tests/support/records.h"

namespace zantro {

namespace {

// The planes' low 8 bits packed into the pixels, as the plane stage packs them.
void packPlanes(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                int32_t height, PixelRows& pixels) {
  // The cast keeps the value modulo 256, so a sample of 300 is stored as 44 and -1 as 255.
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* pixel = pixels.rows[y];
    for (int32_t x = 0; x < width; ++x, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(red.rows[y][x]);
      pixel[1] = static_cast<uint8_t>(green.rows[y][x]);
      pixel[2] = static_cast<uint8_t>(blue.rows[y][x]);
    }
  }
}

}  // namespace

// The decoder reads its palette from a record, so the palette is written as one; so is an
// offsets record of zeros, which start() opens, while the rows' offsets go to addRow from the
// caller's plane, so that offsets no record can hold still reach the rebuild.
CodecStatus restoreLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                           int32_t height, int32_t level, const Plane& offsets,
                           const Palette& palette, PixelRows& pixels) {
  Plane zeros;
  if (!allocatePlane(zeros, width, height)) return CodecStatus::noMemory;
  for (int32_t y = 0; y < height; ++y) std::fill_n(zeros.rows[y], width, 0);
  std::vector<uint8_t> records;
  CoderFault fault = nullptr;
  // The offsets record comes first and the palette second, the order in which encodeLowBits writes
  // them. The coder's message stays in the local fault, so callers see only the status.
  CodecStatus status = writePlaneRecord(zeros, width, height, records, fault);
  if (status == CodecStatus::ok) {
    status = writeListRecord(palette.entries.get(), palette.count, records, fault);
  }
  if (status != CodecStatus::ok) return status;
  std::unique_ptr<LowBitDecoder> lowBits(new (std::nothrow) LowBitDecoder);
  if (!lowBits) return CodecStatus::noMemory;
  // The input points into records, so both records must be complete by now: a later append could
  // move the bytes.
  RecordInput input{records.data(), static_cast<int64_t>(records.size())};
  packPlanes(red, green, blue, width, height, pixels);
  status = lowBits->start(width, height, level, input, fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    status = lowBits->addRow(offsets.rows[y], pixels.rows[y]);
  }
  CallThreads callersThread(1);
  return status == CodecStatus::ok ? lowBits->finish(pixels, callersThread) : status;
}

CodecStatus decodeLowBits(const Plane& red, const Plane& green, const Plane& blue, int32_t width,
                          int32_t height, int32_t level, RecordInput& input, PixelRows& pixels,
                          CoderFault& fault) {
  packPlanes(red, green, blue, width, height, pixels);
  // Packing comes first because the in-place decoder takes its samples from pixels.
  return decodeLowBitsInPlace(width, height, level, input, pixels, fault);
}

CodecStatus decodeLowBitsInPlace(int32_t width, int32_t height, int32_t level, RecordInput& input,
                                 PixelRows& pixels, CoderFault& fault) {
  std::unique_ptr<LowBitDecoder> lowBits(new (std::nothrow) LowBitDecoder);
  // One row buffer serves the whole image, as addRow takes each row before the next is read. A
  // width of 0 still gets one element.
  std::unique_ptr<int32_t[]> row(new (std::nothrow) int32_t[std::max(width, 1)]);
  if (!lowBits || !row) return CodecStatus::noMemory;
  CodecStatus status = lowBits->start(width, height, level, input, fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    if (!readValues(lowBits->offsets(), row.get(), width)) {
      // The message is handed over before returning, since the reader that holds it goes with
      // lowBits.
      fault = lowBits->offsets().fault;
      return codecStatusOf(readFailure(lowBits->offsets()));
    }
    status = lowBits->addRow(row.get(), pixels.rows[y]);
  }
  CallThreads callersThread(1);
  // finish runs only when every row was accepted.
  return status == CodecStatus::ok ? lowBits->finish(pixels, callersThread) : status;
}

}  // namespace zantro
