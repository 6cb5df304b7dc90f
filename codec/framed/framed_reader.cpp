/*
 * Parses a framed file from a byte buffer that the caller keeps alive: FramedFile holds pointers
 * into it, not copies. readFramedHeader comes first and resets the FramedFile; readFramedIndex
 * then uses its strip count to work backwards from the trailer to the index. Only after both
 * succeed may walkFramedChunks or findFramedStrip run, since they read through index and
 * indexOffset without testing them again. Failures go through fail, which fills the FramedFault
 * and hands back the status to return.
 */
#include "codec/framed/framed_reader.h"

#include <cstring>

#include "codec/format/file_format.h"
#include "codec/framed/checksum.h"
#include "codec/image_limits.h"

namespace zantro {
namespace {

// One sentence wherever a strip is found off the index, by the walk or by its decoder.
constexpr const char* kStripsOffIndex = "The strips disagree with the index.";

// Stores the pointer what, not the text, so the sentence must outlive the fault; the callers here
// pass literals or kStripsOffIndex. Returning status lets a caller refuse in one statement.
CodecStatus fail(FramedFault& fault, CodecStatus status, const char* what, int32_t strip = -1) {
  fault.what = what;
  fault.strip = strip;
  return status;
}

// Later code sizes the index and steps through strips from these fields, so they must agree with
// one another before it runs.
bool headerFieldsSound(const FramedHeader& h) {
  if (!imageSizeSupported(h.width, h.height) || h.level < 0 || h.level > kMaxLevel) return false;
  // An image without rows still needs stripRows of 1: height 0 gives mostRows 1, so only 1 passes
  // the next test.
  const int64_t mostRows = h.height > 0 ? h.height : 1;
  if (h.stripRows < 1 || h.stripRows > mostRows) return false;
  // Widened before multiplying: 65536 rows of 65536 pixels make 4294967296, which 32 bits cannot
  // hold.
  if (int64_t{h.stripRows} * h.width > kMaxStripPixels) return false;
  return h.strips == stripCountFor(h.height, h.stripRows);
}

}  // namespace

CodecStatus readFramedHeader(const uint8_t* data, size_t size, FramedFile& file,
                             FramedFault& fault) {
  // Clears whatever an earlier read left, so after a failure index is null and no metadata is set.
  file = FramedFile{};
  file.data = data;
  file.size = size;
  // Compares only as many bytes as there are, so a file cut short inside a correct signature gets
  // the truncation message below, not the wrong signature one. With size 0 the test stops before
  // memcmp touches data.
  const size_t signatureSeen = size < kSignatureBytes ? size : kSignatureBytes;
  if (signatureSeen == 0 || std::memcmp(data, kFramedSignature, signatureSeen) != 0) {
    return fail(fault, CodecStatus::damaged, "The framed file's signature is wrong.");
  }
  if (size < kLeadBytes) {
    return fail(fault, CodecStatus::damaged, "The file ends inside its signature and version.");
  }
  // The version is judged before the header chunk is looked at, so a file of a newer major version
  // gives newerVersion whatever its header looks like.
  const uint8_t major = data[kSignatureBytes];
  if (major == 0) return fail(fault, CodecStatus::damaged, "The framed file's version is 0.");
  if (major > kNewestFramedMajor) {
    return fail(fault, CodecStatus::newerVersion,
                "The framed file is of a newer major version than this library reads.");
  }
  file.minor = data[kSignatureBytes + 1];
  if (size < kHeaderChunkEnd) {
    return fail(fault, CodecStatus::damaged, "The file ends inside its header.");
  }
  const uint8_t* const chunk = data + kLeadBytes;
  if (readLe32(chunk) != kHeaderDataBytes || readLe32(chunk + 4) != kHeaderChunk) {
    return fail(fault, CodecStatus::damaged, "The framed file does not start with its header.");
  }
  // This check runs from the file's first byte, not from the chunk's, so it covers the signature
  // and both version bytes as well as the header's fields.
  if (checksumOf(data, kHeaderEnd) != readLe64(data + kHeaderEnd)) {
    return fail(fault, CodecStatus::checksum, "The header does not match its checksum.");
  }
  const uint8_t* const fields = chunk + kChunkHeadBytes;
  const uint32_t width = readLe32(fields);
  const uint32_t height = readLe32(fields + 4);
  const uint32_t stripRows = readLe32(fields + 12);
  const uint32_t strips = readLe32(fields + 16);
  // Tested while still unsigned: 0x80000000 would turn negative in the casts to int32_t below.
  if (width > INT32_MAX || height > INT32_MAX || stripRows > INT32_MAX || strips > INT32_MAX) {
    return fail(fault, CodecStatus::damaged, "The header's fields are out of range.");
  }
  FramedHeader& h = file.header;
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
  h.level = fields[8];
  h.stripRows = static_cast<int32_t>(stripRows);
  h.strips = static_cast<int32_t>(strips);
  h.major = major;
  // Version 1 ignores the byte; from version 2 on it names the strips' coding, and dense
  // strips are lossless only.
  if (major >= kDenseFramedMajor) {
    // For version 1 this is skipped and coding keeps the value FramedHeader starts with. The range
    // test must come before the cast to StripCoding.
    if (fields[9] > kDenseStrips || (fields[9] == kDenseStrips && h.level != 0)) {
      return fail(fault, CodecStatus::damaged, "The header's strip coding is unknown.");
    }
    h.coding = static_cast<StripCoding>(fields[9]);
  }
  if (!headerFieldsSound(h)) {
    return fail(fault, CodecStatus::damaged, "The header's fields are out of range.");
  }
  return CodecStatus::ok;
}

// Needs a file that readFramedHeader accepted: the strip count must be sound, as the index's
// expected length is computed from it. Sets index and indexOffset only once everything has passed.
CodecStatus readFramedIndex(FramedFile& file, FramedFault& fault) {
  const size_t size = file.size;
  const uint8_t* const data = file.data;
  const uint64_t strips = static_cast<uint64_t>(file.header.strips);
  const uint64_t indexLength = indexDataBytes(file.header.strips);
  // Makes sure that the trailer lies inside the file and behind the header, so that size -
  // kTrailerBytes below cannot wrap.
  if (size < kHeaderChunkEnd + kChunkFrameBytes + indexLength + kTrailerBytes) {
    return fail(fault, CodecStatus::damaged, "The file is too short for its index and trailer.");
  }
  const uint8_t* const trailer = data + size - kTrailerBytes;
  if (readLe32(trailer) != kTrailerDataBytes || readLe32(trailer + 4) != kTrailerChunk) {
    return fail(fault, CodecStatus::damaged,
                "The file does not end with its trailer: it is truncated or has bytes after it.");
  }
  if (chunkCheck(trailer, kTrailerDataBytes) != readLe64(trailer + kChunkHeadBytes + 8)) {
    return fail(fault, CodecStatus::checksum, "The trailer does not match its checksum.");
  }
  const uint64_t indexOffset = readLe64(trailer + kChunkHeadBytes);
  const uint64_t indexEnd = size - kTrailerBytes;
  // The two range tests come first so that the subtraction cannot wrap. The index chunk must fill
  // the space up to the trailer exactly, leaving no gap between them.
  if (indexOffset < kHeaderChunkEnd || indexOffset > indexEnd ||
      indexEnd - indexOffset != kChunkFrameBytes + indexLength) {
    return fail(fault, CodecStatus::damaged, "The trailer does not point at an index that fits.");
  }
  const uint8_t* const chunk = data + indexOffset;
  if (readLe32(chunk) != indexLength || readLe32(chunk + 4) != kIndexChunk) {
    return fail(fault, CodecStatus::damaged, "The index chunk is malformed.");
  }
  // Loses nothing: indexLength has just been found equal to a 32-bit field.
  const uint32_t length = static_cast<uint32_t>(indexLength);
  if (chunkCheck(chunk, length) != readLe64(chunk + kChunkHeadBytes + length)) {
    return fail(fault, CodecStatus::checksum, "The index does not match its checksum.");
  }
  const uint8_t* const fields = chunk + kChunkHeadBytes;
  if (readLe32(fields) != strips) {
    return fail(fault, CodecStatus::damaged, "The index's strip count disagrees with the header.");
  }
  // Strips in file order, each after the header, before the index and clear of the next.
  const uint32_t minStrip =
      file.header.coding == kDenseStrips ? kMinDenseStripBytes : kMinClassicStripBytes;
  // The lowest offset the next strip may have. A strip at 1000 with 500 data bytes raises it to
  // 1500 + kChunkFrameBytes. Gaps are allowed, as other chunks may stand between strips; the walk
  // looks at those.
  uint64_t earliest = kHeaderChunkEnd;
  for (uint64_t s = 0; s < strips; ++s) {
    const uint8_t* const entry = fields + kStripCountBytes + kIndexEntryBytes * s;
    const uint64_t offset = readLe64(entry);
    const uint64_t dataLength = readLe32(entry + 8);
    // offset is held to indexOffset before the subtraction, which would otherwise wrap. The last
    // test leaves room for the strip's number and its smallest coding, so findFramedStrip can
    // subtract kStripNumberBytes from the length.
    if (offset < earliest || offset > indexOffset ||
        indexOffset - offset < kChunkFrameBytes + dataLength ||
        dataLength < kStripNumberBytes + minStrip) {
      return fail(fault, CodecStatus::damaged,
                  "The index lists strips that overlap, lie out of range or come out of order.");
    }
    earliest = offset + kChunkFrameBytes + dataLength;
  }
  file.index = fields + 4;
  file.indexOffset = indexOffset;
  return CodecStatus::ok;
}

// Steps from the header's end to the index by the chunks' own lengths and holds the strips met
// against the index entries in turn. Both readFramedHeader and readFramedIndex must have succeeded
// on file.
CodecStatus walkFramedChunks(FramedFile& file, ChunkWalk walk, FramedFault& fault) {
  const uint8_t* const data = file.data;
  const uint64_t end = file.indexOffset;
  const bool readsData = walk != ChunkWalk::structure;
  uint64_t at = kHeaderChunkEnd;
  int32_t nextStrip = 0;
  bool seen[kMetadataKinds] = {};
  while (at < end) {
    // Compares the room left rather than at plus a size, so nothing can overflow; it also keeps
    // the subtraction in the length test below from wrapping.
    if (end - at < kChunkFrameBytes) {
      return fail(fault, CodecStatus::damaged, "A chunk runs into the index.");
    }
    const uint8_t* const chunk = data + at;
    const uint32_t length = readLe32(chunk);
    const ChunkType type = readLe32(chunk + 4);
    if (length > end - at - kChunkFrameBytes) {
      return fail(fault, CodecStatus::damaged, "A chunk's length runs past its room in the file.");
    }
    if (!isChunkTypeSound(type)) {
      return fail(fault, CodecStatus::damaged, "A chunk's type is not four ASCII letters.");
    }
    // kMetadataKinds itself, one past the last kind, stands for a chunk that is not metadata.
    int kind = kMetadataKinds;
    for (int k = 0; k < kMetadataKinds; ++k) {
      if (type == kMetadataChunks[k]) kind = k;
    }
    if (type == kStripChunk) {
      // Metadata may not follow a strip, so this walk has what it came for. The strips themselves
      // are not compared with the index here.
      if (walk == ChunkWalk::metadata) return CodecStatus::ok;
      const uint8_t* const entry = file.index + size_t{kIndexEntryBytes} * size_t(nextStrip);
      // The number lies in the strip's data: a walk that reads none leaves it to the strip's
      // decoder, which checks it before anything else.
      if (nextStrip >= file.header.strips || readLe64(entry) != at ||
          readLe32(entry + 8) != length ||
          (readsData && readLe32(chunk + kChunkHeadBytes) != uint32_t(nextStrip))) {
        return fail(fault, CodecStatus::damaged, kStripsOffIndex,
                    nextStrip < file.header.strips ? nextStrip : -1);
      }
      ++nextStrip;
    } else if (kind < kMetadataKinds || isAncillary(type)) {
      if (length > kMaxSmallChunkBytes) {
        return fail(fault, CodecStatus::damaged, "An ancillary chunk is longer than 16 MiB.");
      }
      if (kind < kMetadataKinds) {
        // Strips are counted as they pass, so one strip before a metadata chunk is enough to
        // refuse it.
        if (nextStrip > 0) {
          return fail(fault, CodecStatus::damaged, "A metadata chunk comes after the strips.");
        }
        if (seen[kind]) return fail(fault, CodecStatus::damaged, "A metadata chunk is repeated.");
        // Marked for an empty item too, so an empty chunk followed by a filled one of the same
        // kind counts as a repeat.
        seen[kind] = true;
      }
      // A skipped chunk is checked too: a damaged type turns a metadata chunk into an unknown
      // one, and only its check tells that the metadata is gone.
      if (readsData) {
        if (chunkCheck(chunk, length) != readLe64(chunk + kChunkHeadBytes + length)) {
          return fail(fault, CodecStatus::checksum,
                      kind < kMetadataKinds ? "A metadata chunk does not match its checksum."
                                            : "An ancillary chunk does not match its checksum.");
        }
        // An empty item is no item, as it is to a writer.
        if (kind < kMetadataKinds && length > 0) {
          file.metadata[kind] = MetadataBytes{chunk + kChunkHeadBytes, length};
        }
      }
    } else if (type == kHeaderChunk || type == kIndexChunk || type == kTrailerChunk) {
      return fail(fault, CodecStatus::damaged, "A header, index or trailer chunk is out of place.");
    } else {
      return fail(fault, CodecStatus::damaged, "The file holds an unknown critical chunk.");
    }
    at += kChunkFrameBytes + length;
  }
  // Catches a file with too few strips: if the header says 5 and the walk met 3, nextStrip is 3,
  // the number of the first one missing. The metadata walk is exempt, as it does not count strips.
  if (walk != ChunkWalk::metadata && nextStrip != file.header.strips) {
    return fail(fault, CodecStatus::damaged, kStripsOffIndex,
                nextStrip < file.header.strips ? nextStrip : -1);
  }
  return CodecStatus::ok;
}

// strip must be from 0 to the header's strip count less one, and readFramedIndex must have
// succeeded; the reads rely on its range checks.
CodecStatus findFramedStrip(const FramedFile& file, int32_t strip, const uint8_t*& classic,
                            size_t& classicSize, uint64_t& check, FramedFault& fault) {
  const uint8_t* const entry = file.index + size_t{kIndexEntryBytes} * size_t(strip);
  const uint64_t offset = readLe64(entry);
  const uint32_t length = readLe32(entry + 8);
  const uint8_t* const chunk = file.data + offset;
  // The index can be sound while the chunk it points at is not, and a structure walk leaves the
  // number unread, so the chunk's own head and number are compared here before its bytes are
  // handed out.
  if (readLe32(chunk) != length || readLe32(chunk + 4) != kStripChunk ||
      readLe32(chunk + kChunkHeadBytes) != uint32_t(strip)) {
    return fail(fault, CodecStatus::damaged, kStripsOffIndex, strip);
  }
  classic = chunk + kChunkHeadBytes + kStripNumberBytes;
  classicSize = length - kStripNumberBytes;
  // Only fetched here, not compared: it is a check of the pixels, so decodeStripFile can test it
  // only after decoding.
  check = readLe64(chunk + kChunkHeadBytes + length);
  return CodecStatus::ok;
}

}  // namespace zantro
