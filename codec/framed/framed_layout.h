#pragma once
// The framed file's bytes: the signature and version, the chunks and their checks, the
// header, strip, index and trailer chunks, and the metadata chunks. Nothing here codes
// pixels; framed_reader and framed_writer build on it.
//
//   signature (8) | major, minor | ZHDR | iCCP eXIf iXMP | STRP 0 .. STRP S-1 | ZIDX | ZEND
//
// A chunk: length N (4) | type (4) | data (N) | XXH3-64 check (8), all little-endian.

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "zantro/zantro.h"

namespace zantro {

constexpr uint8_t kFramedSignature[8] = {0x89, 'Z', 'A', 'N', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kSignatureBytes = sizeof(kFramedSignature);
// Files of classic strips stay version 1.0; a file of dense strips is version 2.0, whose
// header names the strips' coding and whose strips' checks cover their numbers too.
constexpr uint8_t kFramedMajor = 1;
constexpr uint8_t kDenseFramedMajor = 2;
constexpr uint8_t kNewestFramedMajor = kDenseFramedMajor;
constexpr uint8_t kFramedMinor = 0;
constexpr size_t kLeadBytes = kSignatureBytes + 2;

constexpr size_t kChunkHeadBytes = 8;  // length and type
constexpr size_t kChunkCheckBytes = 8;
constexpr size_t kChunkFrameBytes = kChunkHeadBytes + kChunkCheckBytes;

constexpr uint32_t kHeaderDataBytes = 20;
constexpr size_t kHeaderEnd = kLeadBytes + kChunkHeadBytes + kHeaderDataBytes;
constexpr size_t kHeaderChunkEnd = kHeaderEnd + kChunkCheckBytes;
constexpr uint32_t kStripNumberBytes = 4;
// The index: the strip count, then each strip's offset and length.
constexpr uint32_t kStripCountBytes = 4;
constexpr uint32_t kIndexEntryBytes = 12;
// The index chunk's data for strips strips.
inline size_t indexDataBytes(int32_t strips) {
  return kStripCountBytes + size_t{kIndexEntryBytes} * static_cast<size_t>(strips);
}
// The smallest strip after its number: a classic file's header, or a dense strip's tool and
// its range coder's last bytes.
constexpr uint32_t kMinClassicStripBytes = 9;
constexpr uint32_t kMinDenseStripBytes = 5;
constexpr uint32_t kTrailerDataBytes = 8;
constexpr size_t kTrailerBytes = kChunkFrameBytes + kTrailerDataBytes;
// Every chunk other than a strip or the index: metadata and unknown ancillary chunks.
constexpr uint32_t kMaxSmallChunkBytes = uint32_t{1} << 24;
// A strip's pixels: its classic file stays far below the 4 GiB a chunk length can state.
constexpr int64_t kMaxStripPixels = int64_t{1} << 26;
// The default strips: about 1.25 megapixels each, costing under half a percent on photographs;
// on a large image no more than kDefaultStrips of them, enough to share among a call's threads,
// unless that would make them larger than kMaxDefaultStripPixels (what a thread then holds);
// and at least kMinDefaultStripRows tall, so that a band of rows read from a wide image touches
// few strips. Rows are spread evenly over the strips.
constexpr int64_t kDefaultStripPixels = ZANTRO_DEFAULT_STRIP_PIXELS;
constexpr int64_t kDefaultStrips = ZANTRO_DEFAULT_STRIPS;
constexpr int64_t kMaxDefaultStripPixels = int64_t{1} << 22;
constexpr int64_t kMinDefaultStripRows = ZANTRO_DEFAULT_MIN_STRIP_ROWS;
static_assert(kDefaultStripPixels == int64_t{5} << 18, "the default strips are part of the bytes");
// The smallest file: the lead, the header, an empty index and the trailer.
constexpr size_t kMinFramedBytes = kHeaderChunkEnd + kChunkFrameBytes + 4 + kTrailerBytes;

using ChunkType = uint32_t;
constexpr ChunkType chunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
         uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}
constexpr ChunkType kHeaderChunk = chunkType("ZHDR");
constexpr ChunkType kStripChunk = chunkType("STRP");
constexpr ChunkType kIndexChunk = chunkType("ZIDX");
constexpr ChunkType kTrailerChunk = chunkType("ZEND");
constexpr ChunkType kIccChunk = chunkType("iCCP");
constexpr ChunkType kExifChunk = chunkType("eXIf");
constexpr ChunkType kXmpChunk = chunkType("iXMP");
// Lower case first letter: a reader that does not know the chunk may skip it.
constexpr bool isAncillary(ChunkType type) { return (type & 0x20u) != 0; }
// A type is four ASCII letters: anything else is no chunk a writer made, and can only be damage.
constexpr bool isChunkLetter(uint32_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}
constexpr bool isChunkTypeSound(ChunkType type) {
  return isChunkLetter(type & 0xFFu) && isChunkLetter(type >> 8 & 0xFFu) &&
         isChunkLetter(type >> 16 & 0xFFu) && isChunkLetter(type >> 24);
}

// The metadata chunks, in the order a writer puts them.
enum MetadataKind { kIccProfile, kExif, kXmp, kMetadataKinds };
constexpr ChunkType kMetadataChunks[kMetadataKinds] = {kIccChunk, kExifChunk, kXmpChunk};

struct MetadataBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// How the strips are coded: classic files of their rows, or dense strips.
enum StripCoding : int32_t { kClassicStrips = 0, kDenseStrips = 1 };

struct FramedHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t level = 0;
  int32_t stripRows = 1;
  int32_t strips = 0;
  StripCoding coding = kClassicStrips;
  int32_t major = kFramedMajor;  // the file's major version
};

// The major version a writer gives a file of strips coded so.
inline int32_t majorVersionFor(StripCoding coding) {
  return coding == kDenseStrips ? kDenseFramedMajor : kFramedMajor;
}

// Rows of strip s: first and count.
inline int32_t stripFirstRow(const FramedHeader& header, int32_t strip) {
  return static_cast<int32_t>(int64_t{strip} * header.stripRows);
}
inline int32_t stripRowCount(const FramedHeader& header, int32_t strip) {
  const int64_t first = int64_t{strip} * header.stripRows;
  const int64_t end = first + header.stripRows;
  return static_cast<int32_t>((end < header.height ? end : header.height) - first);
}

// The strip height for an image: asked (0 for the default), clamped to what the format
// allows. Never depends on anything but the image's size and the request.
int32_t chooseStripRows(int32_t width, int32_t height, int64_t asked);
inline int32_t stripCountFor(int32_t height, int32_t stripRows) {
  return height == 0 ? 0 : static_cast<int32_t>((int64_t{height} + stripRows - 1) / stripRows);
}


// The lead and header chunk, kHeaderChunkEnd bytes at out.
void writeLeadAndHeader(const FramedHeader& header, uint8_t* out);
// A chunk's length and type at out; its data follows.
void writeChunkHead(uint32_t length, ChunkType type, uint8_t* out);
// The check of a chunk other than a header or strip: its head and data at chunk.
uint64_t chunkCheck(const uint8_t* chunk, uint32_t length);

// True when data starts with the framed signature (at least one byte of it decides: the
// first byte of a classic file is never the signature's).
inline bool looksFramed(const uint8_t* data, size_t size) {
  return size > 0 && data[0] == kFramedSignature[0];
}

}  // namespace zantro
