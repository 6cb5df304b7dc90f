#pragma once
// Reading a framed file held whole in memory: the lead and header, the trailer and index, the
// walk over every chunk, and a strip's classic file through the index. Each step refuses what
// it finds wrong with a status and a sentence that says what.

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/framed/framed_layout.h"

namespace zantro {

// Why a framed file failed: the status, a static sentence (or the coder's message), and the
// strip at fault, -1 for none.
struct FramedFault {
  const char* what = nullptr;
  int32_t strip = -1;
};

struct FramedFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
  FramedHeader header;
  int32_t minor = 0;
  MetadataBytes metadata[kMetadataKinds];
  const uint8_t* index = nullptr;  // the index's first entry, kIndexEntryBytes apart
  uint64_t indexOffset = 0;
};

// The lead and the header chunk, checked; newerVersion for a major version above ours.
CodecStatus readFramedHeader(const uint8_t* data, size_t size, FramedFile& file,
                             FramedFault& fault);
// The trailer and the index, checked against the header and the file's size.
CodecStatus readFramedIndex(FramedFile& file, FramedFault& fault);
// How far a walk over the chunks between the header and the index goes, and what it reads.
enum class ChunkWalk {
  // Up to the first strip: the metadata, and every chunk before it checked.
  metadata,
  // Every chunk's length and type, and each strip where the index lists it; no chunk's data is
  // read, so that a range of rows costs no more than its strips.
  structure,
  // The structure, every check but the strips' (theirs is of their pixels), and each strip's
  // number.
  whole,
};
// The chunks in file order, each refused at its first fault: its room, its type (four ASCII
// letters), its place and kind (an unknown critical chunk, a misplaced or repeated one, a strip
// that is not the index's next entry, an ancillary chunk over the cap), then its check. The
// metadata found and checked is kept in file; unknown ancillary chunks are skipped.
CodecStatus walkFramedChunks(FramedFile& file, ChunkWalk walk, FramedFault& fault);
// Strip s's classic file and check, found through the index.
CodecStatus findFramedStrip(const FramedFile& file, int32_t strip, const uint8_t*& classic,
                            size_t& classicSize, uint64_t& check, FramedFault& fault);

}  // namespace zantro
