/*
 * Chooses how many rows each strip of an image gets, and writes a framed file's opening bytes and
 * the heads of its chunks. The strip height has to be settled first, because writeLeadAndHeader
 * records it and the strip count as given and checks neither.
 */
#include "codec/framed/framed_layout.h"

#include <cstring>

#include "codec/framed/checksum.h"

namespace zantro {
namespace {

int64_t defaultStripRows(int64_t width, int64_t height) {
  const int64_t pixels = width * height;
  // Rounded up: 4000 by 3000 is 12,000,000 pixels, so 10 strips of 300 rows if none of the limits
  // below changes it.
  int64_t strips = (pixels + kDefaultStripPixels - 1) / kDefaultStripPixels;
  if (strips > kDefaultStrips) strips = kDefaultStrips;
  const int64_t largest = (pixels + kMaxDefaultStripPixels - 1) / kMaxDefaultStripPixels;
  if (strips < largest) strips = largest;
  const int64_t rows = (height + strips - 1) / strips;
  return rows < kMinDefaultStripRows ? kMinDefaultStripRows : rows;
}

}  // namespace

int32_t chooseStripRows(int32_t width, int32_t height, int64_t asked) {
  const int64_t most = height > 0 ? height : 1;
  // Without columns there is nothing to divide by. Beyond kMaxStripPixels columns the quotient is
  // 0, and the last line still gives one row.
  const int64_t widest = width > 0 ? kMaxStripPixels / width : most;
  int64_t rows = asked;
  if (rows <= 0) rows = width > 0 ? defaultStripRows(width, most) : most;
  if (rows > widest) rows = widest;
  if (rows > most) rows = most;
  return static_cast<int32_t>(rows < 1 ? 1 : rows);
}

void writeChunkHead(uint32_t length, ChunkType type, uint8_t* out) {
  writeLe32(length, out);
  writeLe32(type, out + 4);
}

uint64_t chunkCheck(const uint8_t* chunk, uint32_t length) {
  return checksumOf(chunk, kChunkHeadBytes + length);
}

void writeLeadAndHeader(const FramedHeader& header, uint8_t* out) {
  std::memcpy(out, kFramedSignature, kSignatureBytes);
  out[kSignatureBytes] = static_cast<uint8_t>(header.major);
  out[kSignatureBytes + 1] = kFramedMinor;
  uint8_t* const chunk = out + kLeadBytes;
  writeChunkHead(kHeaderDataBytes, kHeaderChunk, chunk);
  uint8_t* const data = chunk + kChunkHeadBytes;
  writeLe32(static_cast<uint32_t>(header.width), data);
  writeLe32(static_cast<uint32_t>(header.height), data + 4);
  data[8] = static_cast<uint8_t>(header.level);
  data[9] = static_cast<uint8_t>(header.coding);
  data[10] = data[11] = 0;
  writeLe32(static_cast<uint32_t>(header.stripRows), data + 12);
  writeLe32(static_cast<uint32_t>(header.strips), data + 16);
  // This check runs from the signature on, while chunkCheck starts at a chunk's own head.
  writeLe64(checksumOf(out, kHeaderEnd), out + kHeaderEnd);
}

}  // namespace zantro
