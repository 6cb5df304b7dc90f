/*
 * Converts one strip between rows of pixels and its coded bytes, and ties the two together with a
 * check computed over the pixels. encodeStrip and decodeStripFile both choose the dense or the
 * classic coder by the frame's coding, and both use stripCheck, so a change to what it hashes
 * makes existing files fail. decodeStrip adds the lookup in the file's index before decoding.
 * Nothing is shared between calls here: results go into the caller's arguments.
 */
#include "codec/framed/strip_coder.h"

#include "codec/dense/dense_strip.h"
#include "codec/framed/checksum.h"
#include "codec/pipeline/compress.h"
#include "codec/pipeline/decompress.h"

namespace zantro {
namespace {

// The strip's rows as the pipelines take them; an image without columns has none.
bool viewRows(const StripRows& strip, PixelRows& pixels) {
  // Leaves pixels untouched and still succeeds; the callers treat false as running out of memory.
  if (strip.width == 0) return true;
  return viewPixelRows(pixels, strip.first, strip.stride, strip.rows);
}

DenseRows denseRows(const StripRows& strip) {
  DenseRows rows;
  rows.first = strip.first;
  rows.stride = strip.stride;
  rows.width = strip.width;
  rows.rows = strip.rows;
  return rows;
}

// A classic strip's file into its rows: its header must agree with the frame.
CodecStatus decodeClassicStrip(const FramedHeader& frame, const uint8_t* classic,
                               size_t classicSize, const StripRows& rows, int32_t threads,
                               CoderFault& fault, FramedFault& where) {
  FileHeader header;
  // Whatever the reason the header cannot be read, the strip is reported as damaged.
  if (readImageHeader(classic, classicSize, header) != CodecStatus::ok) {
    where.what = "The strip's classic file is damaged or truncated.";
    return CodecStatus::damaged;
  }
  // Must come before decompressPixels, since rows has room for the frame's size only: a file
  // claiming 17 rows for a 16-row strip is refused before a pixel is written.
  if (header.level != frame.level || header.width != rows.width || header.height != rows.rows) {
    where.what = "The strip's classic header disagrees with the frame.";
    return CodecStatus::damaged;
  }
  PixelRows pixels;
  if (!viewRows(rows, pixels)) return CodecStatus::noMemory;
  const CodecStatus status = decompressPixels(classic, classicSize, header, pixels, fault, threads);
  if (status == CodecStatus::damaged) where.what = "The strip's classic file is damaged.";
  return status;
}

}  // namespace

StripRows stripRowsAt(const FramedHeader& header, int32_t number, uint8_t* first,
                      size_t stride) {
  StripRows rows;
  rows.first = header.width > 0 ? first : nullptr;
  rows.stride = stride;
  rows.width = header.width;
  rows.rows = stripRowCount(header, number);
  return rows;
}

// Hashes pixels only and leaves out padding between rows, so the check does not depend on the
// stride. With 40 bytes of pixels and a stride of 64, 24 bytes are passed over after each row.
uint64_t stripCheck(const StripRows& strip, int32_t number, int32_t major) {
  const size_t rowBytes = pixelRowBytes(strip.width);
  RunningChecksum running;
  if (major >= kDenseFramedMajor) {
    uint8_t numberBytes[4];
    writeLe32(static_cast<uint32_t>(number), numberBytes);
    running.add(numberBytes, sizeof numberBytes);
  } else if (rowBytes == 0 || strip.stride == rowBytes) {
    return checksumOf(strip.first, rowBytes * static_cast<size_t>(strip.rows));
  }
  // Without columns there is nothing to add, so from version 2 on the check is of the number
  // alone.
  for (int32_t y = 0; y < strip.rows && rowBytes != 0; ++y) {
    running.add(strip.first + strip.stride * static_cast<size_t>(y), rowBytes);
  }
  return running.value();
}

CodecStatus encodeStrip(const StripRows& strip, const FramedHeader& frame, int32_t number,
                        int32_t threads, uint8_t*& classic, size_t& classicSize, uint64_t& check,
                        CoderFault& fault) {
  // Taken from the source pixels, not from the coded bytes, so that the decoder can compare its
  // result with what went in.
  check = stripCheck(strip, number, frame.major);
  // The dense coder uses neither the level nor threads, and leaves fault as it was.
  if (frame.coding == kDenseStrips) return encodeDenseStrip(denseRows(strip), classic, classicSize);
  PixelRows pixels;
  if (!viewRows(strip, pixels)) return CodecStatus::noMemory;
  return compressPixels(pixels, strip.width, strip.rows, frame.level, classic, classicSize, fault,
                        threads);
}

CodecStatus decodeStripFile(const FramedHeader& frame, int32_t number, const uint8_t* bytes,
                            size_t size, uint64_t check, const StripRows& rows, int32_t threads,
                            CoderFault& fault, FramedFault& where) {
  CodecStatus status;
  if (frame.coding == kDenseStrips) {
    status = decodeDenseStrip(bytes, size, denseRows(rows));
    if (status == CodecStatus::damaged) where.what = "The dense strip is damaged.";
  } else {
    status = decodeClassicStrip(frame, bytes, size, rows, threads, fault, where);
  }
  if (status != CodecStatus::ok) return status;
  // Possible only once the rows are decoded, so on a checksum status they already hold the wrong
  // pixels and the caller must not use them.
  if (stripCheck(rows, number, frame.major) != check) {
    where.what = "The strip's pixels do not match its checksum.";
    return CodecStatus::checksum;
  }
  return CodecStatus::ok;
}

CodecStatus decodeStrip(const FramedFile& file, int32_t strip, const StripRows& rows,
                        int32_t threads, CoderFault& fault, FramedFault& where) {
  where.strip = strip;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  uint64_t check = 0;
  // where.strip is already set and stays set on success too, so callers must go by the status, not
  // by where.
  const CodecStatus status = findFramedStrip(file, strip, bytes, size, check, where);
  if (status != CodecStatus::ok) return status;
  return decodeStripFile(file.header, strip, bytes, size, check, rows, threads, fault, where);
}

}  // namespace zantro
