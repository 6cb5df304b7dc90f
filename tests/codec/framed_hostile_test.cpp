// Crafted framed files: every truncation; strips that overlap, lie out of range, come out of
// order or hide inside another chunk; strip counts of 0 and huge; a strip whose classic header
// disagrees with the frame; chunks past the file or the cap, repeated, misplaced, unknown,
// misnamed or failing their check; versions; dense strips moved, misread as classic, of an
// unknown coding or tool, or cut short. Each is refused with its status and a sentence
// that says what, the same by every decoding call and thread count, and by a range of rows
// wherever the fault lies in what a range reads, without allocating for what the file merely
// claims.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/framed/checksum.h"
#include "codec/framed/framed_layout.h"
#include "tests/support/peak_memory.h"
#include "zantro/zantro.h"

namespace zantro {
namespace {

using Bytes = std::vector<uint8_t>;

// No crafted file may raise the process's peak memory by more than this.
constexpr long kMaxPeakGrowthKiB = 64 * 1024;

using testing_support::peakResidentKiB;
using testing_support::kPeakIsTheProcesssOwn;

struct Chunk {
  ChunkType type = 0;
  Bytes data;
  uint64_t check = 0;
  bool keepCheck = false;  // a strip's check is of its pixels: kept as written
};

// A framed file taken apart into its lead and chunks, and put back together with every check
// but the strips' recomputed, and, when asked, the index and trailer rebuilt from the strips
// where they now lie.
struct Parts {
  Bytes lead;
  std::vector<Chunk> chunks;

  static Parts of(const Bytes& file) {
    Parts parts;
    parts.lead.assign(file.begin(), file.begin() + kLeadBytes);
    for (size_t at = kLeadBytes; at + kChunkFrameBytes <= file.size();) {
      Chunk chunk;
      const uint32_t length = readLe32(&file[at]);
      chunk.type = readLe32(&file[at + 4]);
      chunk.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
      chunk.check = readLe64(&file[at + 8 + length]);
      chunk.keepCheck = chunk.type == kStripChunk;
      parts.chunks.push_back(chunk);
      at += kChunkFrameBytes + length;
    }
    return parts;
  }

  // Where chunk k starts in bytes().
  size_t offsetOf(size_t k) const {
    size_t at = lead.size();
    for (size_t j = 0; j < k; ++j) at += kChunkFrameBytes + chunks[j].data.size();
    return at;
  }

  size_t find(ChunkType type, size_t nth = 0) const {
    for (size_t k = 0; k < chunks.size(); ++k) {
      if (chunks[k].type == type && nth-- == 0) return k;
    }
    return chunks.size();
  }

  Bytes bytes(bool rebuildIndex = true) const {
    Bytes out = lead;
    std::vector<Chunk> all = chunks;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> lengths;
    for (Chunk& chunk : all) {
      if (rebuildIndex && chunk.type == kIndexChunk) {
        Bytes index(4 + kIndexEntryBytes * offsets.size());
        writeLe32(static_cast<uint32_t>(offsets.size()), index.data());
        for (size_t s = 0; s < offsets.size(); ++s) {
          writeLe64(offsets[s], &index[4 + 12 * s]);
          writeLe32(lengths[s], &index[12 + 12 * s]);
        }
        chunk.data = index;
        offsets.assign(1, out.size());  // the trailer points here
      }
      if (rebuildIndex && chunk.type == kTrailerChunk && !offsets.empty()) {
        writeLe64(offsets[0], chunk.data.data());
      }
      if (chunk.type == kStripChunk) {
        offsets.push_back(out.size());
        lengths.push_back(static_cast<uint32_t>(chunk.data.size()));
      }
      const size_t start = out.size();
      out.resize(start + kChunkHeadBytes);
      writeChunkHead(static_cast<uint32_t>(chunk.data.size()), chunk.type, &out[start]);
      out.insert(out.end(), chunk.data.begin(), chunk.data.end());
      uint64_t check = chunk.check;
      if (!chunk.keepCheck) {
        check = chunk.type == kHeaderChunk ? checksumOf(out.data(), out.size())
                                           : checksumOf(&out[start], out.size() - start);
      }
      out.resize(out.size() + kChunkCheckBytes);
      writeLe64(check, &out[out.size() - kChunkCheckBytes]);
    }
    return out;
  }
};

Bytes pixels(int32_t width, int32_t height, uint32_t seed) {
  Bytes rgb(size_t(width) * size_t(height) * 3);
  for (uint8_t& byte : rgb) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>((seed >> 16) & 0x3F);
  }
  return rgb;
}

Bytes framedFile(int32_t width, int32_t height, int level, int32_t stripRows,
                 const zantro_metadata* metadata = nullptr, uint32_t seed = 7,
                 int32_t coding = ZANTRO_CODING_CLASSIC) {
  const Bytes rgb = pixels(width, height, seed);
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.form = ZANTRO_FORM_FRAMED;
  options.strip_rows = stripRows;
  options.metadata = metadata;
  options.strip_coding = coding;
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(zantro_encode_ex(rgb.data(), size_t(width) * 3, width, height, level, &options, &out,
                             &size, nullptr),
            ZANTRO_OK);
  Bytes file(out, out + size);
  zantro_free(out);
  return file;
}

struct Outcome {
  zantro_status status;
  std::string detail;
};

int ignoreRows(void*, const uint8_t*, size_t, int32_t, int32_t) { return 0; }

// The push decoder given file whole, or a byte at a time: its status.
zantro_status pushedStatus(const Bytes& file, const zantro_options& options, bool byteAtATime) {
  zantro_decoder* decoder = nullptr;
  if (zantro_decoder_create(&options, ignoreRows, nullptr, &decoder) != ZANTRO_OK) {
    return ZANTRO_ERROR_NO_MEMORY;
  }
  zantro_status status = ZANTRO_OK;
  const size_t piece = byteAtATime ? 1 : file.size();
  for (size_t at = 0; at < file.size() && status == ZANTRO_OK; at += piece) {
    status = zantro_decoder_push(decoder, file.data() + at, piece, nullptr);
  }
  if (status == ZANTRO_OK) status = zantro_decoder_finish(decoder, nullptr);
  zantro_decoder_free(decoder);
  return status;
}

// zantro_decode_ex on one thread and on four, and zantro_decode_rows: one outcome, or a test
// failure when they differ; and, with pushToo, the push decoder's status, which reads the
// chunks as they come.
Outcome decodeEveryWay(const Bytes& file, uint64_t maxPixels = 0, bool pushToo = true) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = maxPixels;
  zantro_info info{};
  const zantro_status infoStatus = zantro_read_info_ex(file.data(), file.size(), &options, &info);
  Bytes rgb(infoStatus == ZANTRO_OK ? size_t(info.width) * size_t(info.height) * 3 + 1 : 3);
  const size_t stride = infoStatus == ZANTRO_OK ? size_t(info.width) * 3 : 3;
  Outcome first{};
  for (int32_t threads : {1, 4, -1}) {
    const char* detail = nullptr;
    options.threads = threads < 0 ? 1 : threads;
    const zantro_status status =
        threads < 0
            ? zantro_decode_rows(file.data(), file.size(), ignoreRows, nullptr, &options, &detail)
            : zantro_decode_ex(file.data(), file.size(), rgb.data(), stride, &options, &detail);
    const Outcome outcome{status, detail != nullptr ? detail : ""};
    if (threads == 1) {
      first = outcome;
    } else {
      EXPECT_EQ(outcome.status, first.status) << threads;
      EXPECT_EQ(outcome.detail, first.detail) << threads;
    }
  }
  options.threads = 1;
  for (bool byteAtATime : {false, true}) {
    if (!pushToo) break;
    EXPECT_EQ(pushedStatus(file, options, byteAtATime), first.status) << byteAtATime;
  }
  return first;
}

// A range of rows reads the lead, the index, every chunk's length and type, and the strips
// that cover the rows: a fault in those it reports as a whole decode does; a fault in any
// other chunk's data it never reads.
enum class RangeRead { same, untouched };

struct Crafted {
  const char* name;
  std::function<Bytes()> make;
  zantro_status status;
  const char* detail;                     // a part of the detail
  RangeRead lastStrip = RangeRead::same;  // what a range of the last strip's rows gives
};

// zantro_decode_row_range of the sample's last strip, rows 10 to 12.
Outcome lastStripRange(const Bytes& file) {
  Bytes rgb(8 * 3 * 3);
  const char* detail = nullptr;
  const zantro_status status =
      zantro_decode_row_range(file.data(), file.size(), 10, 3, rgb.data(), 8 * 3, nullptr, &detail);
  return Outcome{status, detail != nullptr ? detail : ""};
}

// Three strips of 8 x 5 rows at level 1, with an ICC profile.
const Bytes& sampleFile() {
  static const Bytes icc(40, 0x11);
  static const zantro_metadata metadata{icc.data(), icc.size(), nullptr, 0, nullptr, 0};
  static const Bytes file = framedFile(8, 13, 1, 5, &metadata);
  return file;
}

Parts sample() { return Parts::of(sampleFile()); }

// Three dense strips of 8 x 5 rows, strips 0 and 1 of the same length.
Parts denseSample() {
  static const Bytes file = framedFile(8, 13, 0, 5, nullptr, 7, ZANTRO_CODING_DENSE);
  return Parts::of(file);
}

// The header's strip coding byte.
constexpr size_t kCodingField = 9;

Bytes withHeaderField(size_t offset, uint32_t value) {
  Parts parts = sample();
  writeLe32(value, &parts.chunks[0].data[offset]);
  return parts.bytes();
}

TEST(FramedHostile, CraftedFilesAreRefusedWithTheirReason) {
  const Crafted cases[] = {
      {"the sample itself", [] { return sample().bytes(); }, ZANTRO_OK, ""},
      {"a newer major version",
       [] {
         Parts p = sample();
         p.lead[8] = 3;
         return p.bytes();
       },
       ZANTRO_ERROR_UNSUPPORTED_VERSION, "newer major version"},
      {"dense strips", [] { return denseSample().bytes(); }, ZANTRO_OK, ""},
      {"dense strips moved, their numbers and the index rewritten",
       [] {
         Parts p = denseSample();
         const size_t first = p.find(kStripChunk);
         std::swap(p.chunks[first].data, p.chunks[first + 1].data);
         std::swap(p.chunks[first].check, p.chunks[first + 1].check);
         writeLe32(0, p.chunks[first].data.data());
         writeLe32(1, p.chunks[first + 1].data.data());
         return p.bytes();
       },
       ZANTRO_ERROR_CHECKSUM, "Strip 0 (rows 0 to 4): The strip's pixels do not match",
       RangeRead::untouched},
      {"dense strips read as classic ones",
       [] {
         // One strip, so that a range of the last rows meets the same fault.
         Parts p = Parts::of(framedFile(8, 13, 0, 13, nullptr, 7, ZANTRO_CODING_DENSE));
         p.chunks[0].data[kCodingField] = 0;
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "Strip 0 (rows 0 to 12): The strip's classic file"},
      {"an unknown strip coding",
       [] {
         Parts p = denseSample();
         p.chunks[0].data[kCodingField] = 2;
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "strip coding is unknown"},
      {"dense strips at level 1",
       [] {
         Parts p = denseSample();
         p.chunks[0].data[8] = 1;
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "strip coding is unknown"},
      {"a dense strip of an unknown tool",
       [] {
         Parts p = denseSample();
         p.chunks[p.find(kStripChunk, 2)].data[4] = 7;
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "Strip 2 (rows 10 to 12): The dense strip is damaged."},
      {"a dense strip cut short",
       [] {
         Parts p = denseSample();
         Bytes& data = p.chunks[p.find(kStripChunk, 1)].data;
         data.resize(data.size() / 2);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "Strip 1 (rows 5 to 9): The dense strip is damaged.",
       RangeRead::untouched},
      {"a dense strip below the least a strip holds",
       [] {
         Parts p = denseSample();
         p.chunks[p.find(kStripChunk, 1)].data.resize(4 + kMinDenseStripBytes - 1);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "The index lists strips"},
      {"classic strips in a version-1 file keep the coding byte reserved",
       [] {
         Parts p = sample();
         p.chunks[0].data[kCodingField] = 1;
         return p.bytes();
       },
       ZANTRO_OK, ""},
      {"a newer minor version is read",
       [] {
         Parts p = sample();
         p.lead[9] = 9;
         return p.bytes();
       },
       ZANTRO_OK, ""},
      {"major version 0",
       [] {
         Parts p = sample();
         p.lead[8] = 0;
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "version is 0"},
      {"a header whose check fails",
       [] {
         Bytes f = sampleFile();
         f[kLeadBytes + 8] ^= 1;
         return f;
       },
       ZANTRO_ERROR_CHECKSUM, "header"},
      {"strip count 0", [] { return withHeaderField(16, 0); }, ZANTRO_ERROR_DAMAGED,
       "header's fields"},
      {"a huge strip count", [] { return withHeaderField(16, 0x7FFFFFFF); }, ZANTRO_ERROR_DAMAGED,
       "header's fields"},
      {"strip rows 0", [] { return withHeaderField(12, 0); }, ZANTRO_ERROR_DAMAGED,
       "header's fields"},
      {"a header that claims 2^24 strips of one row",
       [] {
         Parts p = sample();
         writeLe32(1, &p.chunks[0].data[0]);
         writeLe32(1 << 24, &p.chunks[0].data[4]);
         writeLe32(1, &p.chunks[0].data[12]);
         writeLe32(1 << 24, &p.chunks[0].data[16]);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "too short for its index"},
      {"level 3",
       [] {
         Parts p = sample();
         p.chunks[0].data[8] = 3;
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "header's fields"},
      {"strips out of order",
       [] {
         Parts p = sample();
         const size_t s0 = p.find(kStripChunk);
         std::swap(p.chunks[s0], p.chunks[s0 + 1]);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "disagree with the index", RangeRead::untouched},
      {"index entries out of order",
       [] {
         Parts p = sample();
         Bytes f = p.bytes();
         Parts again = Parts::of(f);
         Chunk& index = again.chunks[again.find(kIndexChunk)];
         std::swap_ranges(index.data.begin() + 4, index.data.begin() + 16, index.data.begin() + 16);
         return again.bytes(false);
       },
       ZANTRO_ERROR_DAMAGED, "out of order"},
      {"overlapping strips",
       [] {
         Parts p = Parts::of(sample().bytes());
         Chunk& index = p.chunks[p.find(kIndexChunk)];
         writeLe32(readLe32(&index.data[12]) + 1, &index.data[12]);
         return p.bytes(false);
       },
       ZANTRO_ERROR_DAMAGED, "overlap"},
      {"a strip out of range",
       [] {
         Parts p = Parts::of(sample().bytes());
         Chunk& index = p.chunks[p.find(kIndexChunk)];
         writeLe64(uint64_t{1} << 40, &index.data[4 + 24]);
         return p.bytes(false);
       },
       ZANTRO_ERROR_DAMAGED, "out of range"},
      {"a strip numbered wrong",
       [] {
         Parts p = sample();
         writeLe32(7, p.chunks[p.find(kStripChunk, 1)].data.data());
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "Strip 1 (rows 5 to 9): The strips disagree with the index.",
       RangeRead::untouched},
      {"a strip whose classic header says other rows",
       [] {
         Parts p = sample();
         Chunk& strip = p.chunks[p.find(kStripChunk, 2)];
         // The last strip has 3 rows; its classic height word says 4.
         const uint32_t height = readLe32(&strip.data[4 + 1]) ^ 0x5A3C96E1u;
         writeLe32((height + 1) ^ 0x5A3C96E1u, &strip.data[4 + 1]);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "Strip 2 (rows 10 to 12): The strip's classic header disagrees"},
      {"a strip whose classic header says another level",
       [] {
         Parts p = sample();
         p.chunks[p.find(kStripChunk)].data[4] ^= 1;  // level 1 becomes 0
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "Strip 0 (rows 0 to 4): The strip's classic header disagrees",
       RangeRead::untouched},
      {"a strip's pixels that fail their check",
       [] {
         Parts p = sample();
         p.chunks[p.find(kStripChunk, 1)].check ^= 1;
         return p.bytes();
       },
       ZANTRO_ERROR_CHECKSUM, "Strip 1 (rows 5 to 9): The strip's pixels do not match",
       RangeRead::untouched},
      {"a metadata chunk past the file",
       [] {
         Bytes f = sample().bytes();
         writeLe32(0x7FFFFFF0, &f[kHeaderChunkEnd]);
         return f;
       },
       ZANTRO_ERROR_DAMAGED, "runs past"},
      {"a metadata chunk past the cap",
       [] {
         Parts p = sample();
         p.chunks[p.find(kIccChunk)].data.assign(kMaxSmallChunkBytes + 1, 0);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "longer than 16 MiB"},
      {"a repeated metadata chunk",
       [] {
         Parts p = sample();
         p.chunks.insert(p.chunks.begin() + 1, p.chunks[p.find(kIccChunk)]);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "repeated"},
      {"metadata after the strips",
       [] {
         Parts p = sample();
         const Chunk icc = p.chunks[p.find(kIccChunk)];
         p.chunks.erase(p.chunks.begin() + static_cast<long>(p.find(kIccChunk)));
         p.chunks.insert(p.chunks.begin() + static_cast<long>(p.find(kIndexChunk)), icc);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "after the strips"},
      {"a metadata chunk whose check fails",
       [] {
         Bytes f = sample().bytes();
         f[kHeaderChunkEnd + 8] ^= 1;
         return f;
       },
       ZANTRO_ERROR_CHECKSUM, "A metadata chunk does not match its checksum.",
       RangeRead::untouched},
      {"a metadata chunk whose type is damaged, and so unknown",
       [] {
         Parts p = sample();
         Chunk& icc = p.chunks[p.find(kIccChunk)];
         icc.keepCheck = true;
         icc.type = chunkType("iCCQ");
         return p.bytes();
       },
       ZANTRO_ERROR_CHECKSUM, "An ancillary chunk does not match its checksum.",
       RangeRead::untouched},
      {"an unknown ancillary chunk whose check fails",
       [] {
         Parts p = sample();
         Chunk unknown{chunkType("zFUT"), Bytes(5, 1), 99, true};
         p.chunks.insert(p.chunks.begin() + static_cast<long>(p.find(kStripChunk, 2)), unknown);
         return p.bytes();
       },
       ZANTRO_ERROR_CHECKSUM, "An ancillary chunk does not match its checksum.",
       RangeRead::untouched},
      {"a chunk whose type is not four letters",
       [] {
         Parts p = sample();
         p.chunks.insert(p.chunks.begin() + static_cast<long>(p.find(kStripChunk, 1)),
                         Chunk{chunkType("z_UT"), Bytes(5, 1)});
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "A chunk's type is not four ASCII letters."},
      {"a strip hidden inside an ancillary chunk, where the index points",
       [] {
         // Strip 2 of other pixels, chunk and all, as the data of a chunk before the real one.
         const Parts other = Parts::of(framedFile(8, 13, 1, 5, nullptr, 99));
         const Bytes decoy = other.bytes();
         const size_t at = other.offsetOf(other.find(kStripChunk, 2));
         const size_t decoyBytes =
             kChunkFrameBytes + other.chunks[other.find(kStripChunk, 2)].data.size();
         Parts p = sample();
         const size_t hide = p.find(kStripChunk, 2);
         p.chunks.insert(
             p.chunks.begin() + static_cast<long>(hide),
             Chunk{chunkType("zHID"), Bytes(decoy.begin() + static_cast<long>(at),
                                            decoy.begin() + static_cast<long>(at + decoyBytes))});
         Parts rebuilt = Parts::of(p.bytes());
         Chunk& index = rebuilt.chunks[rebuilt.find(kIndexChunk)];
         writeLe64(rebuilt.offsetOf(hide) + kChunkHeadBytes, &index.data[4 + 24]);
         writeLe32(static_cast<uint32_t>(decoyBytes - kChunkFrameBytes), &index.data[4 + 32]);
         return rebuilt.bytes(false);
       },
       ZANTRO_ERROR_DAMAGED, "Strip 2 (rows 10 to 12): The strips disagree with the index."},
      {"an unknown critical chunk",
       [] {
         Parts p = sample();
         p.chunks.insert(p.chunks.begin() + 1, Chunk{chunkType("ZFUT"), Bytes(5, 1)});
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "unknown critical chunk"},
      {"an unknown ancillary chunk between strips is skipped",
       [] {
         Parts p = sample();
         p.chunks.insert(p.chunks.begin() + static_cast<long>(p.find(kStripChunk, 1)),
                         Chunk{chunkType("zFUT"), Bytes(5, 1)});
         return p.bytes();
       },
       ZANTRO_OK, ""},
      {"a second header",
       [] {
         Parts p = sample();
         p.chunks.insert(p.chunks.begin() + 1, p.chunks[0]);
         return p.bytes();
       },
       ZANTRO_ERROR_DAMAGED, "out of place"},
      {"a trailer whose check fails",
       [] {
         Bytes f = sample().bytes();
         f[f.size() - 9] ^= 1;
         return f;
       },
       ZANTRO_ERROR_CHECKSUM, "trailer"},
      {"an index whose check fails",
       [] {
         Parts p = Parts::of(sample().bytes());
         p.chunks[p.find(kIndexChunk)].keepCheck = true;
         p.chunks[p.find(kIndexChunk)].check ^= 1;
         return p.bytes(false);
       },
       ZANTRO_ERROR_CHECKSUM, "index"},
      {"bytes after the trailer",
       [] {
         Bytes f = sample().bytes();
         f.push_back(0);
         return f;
       },
       ZANTRO_ERROR_DAMAGED, "does not end with its trailer"},
  };
  // The files are made first, so that the peak measured is the decoders' own.
  std::vector<Bytes> files;
  for (const Crafted& c : cases) files.push_back(c.make());
  const long before = peakResidentKiB();
  for (size_t k = 0; k < files.size(); ++k) {
    const Crafted& c = cases[k];
    SCOPED_TRACE(c.name);
    const Outcome outcome = decodeEveryWay(files[k], 0, false);
    EXPECT_EQ(outcome.status, c.status) << outcome.detail;
    EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
    const Outcome range = lastStripRange(files[k]);
    if (c.lastStrip == RangeRead::same) {
      EXPECT_EQ(range.status, outcome.status) << range.detail;
      EXPECT_EQ(range.detail, outcome.detail);
    } else {
      EXPECT_EQ(range.status, ZANTRO_OK) << range.detail;
    }
  }
  if (kPeakIsTheProcesssOwn) {
    EXPECT_LE(peakResidentKiB() - before, kMaxPeakGrowthKiB);
  }
  // The push decoder apart, after the peak is read: a byte at a time, its many small buffers
  // would swell a sanitizer's quarantine of freed memory, not the process's own need.
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    decodeEveryWay(files[k]);
  }
}

// One changed byte in a metadata chunk's type makes it another chunk: unknown and skipped,
// critical, or not a chunk at all. Every such change is refused, so that no metadata is lost
// without an error, by every call that reads the metadata or the whole file.
TEST(FramedHostile, EveryChangeOfAMetadataTypeIsRefused) {
  const Bytes& file = sampleFile();
  const size_t type = kHeaderChunkEnd + 4;
  ASSERT_EQ(readLe32(&file[type]), kIccChunk);
  for (size_t at = type; at < type + 4; ++at) {
    for (int value = 0; value < 256; ++value) {
      if (value == file[at]) continue;
      Bytes changed = file;
      changed[at] = static_cast<uint8_t>(value);
      SCOPED_TRACE(std::to_string(at - type) + ": " + std::to_string(value));
      EXPECT_NE(decodeEveryWay(changed).status, ZANTRO_OK);
      zantro_file_info info{};
      info.size = sizeof info;
      EXPECT_NE(zantro_read_file_info(changed.data(), changed.size(), nullptr, &info, nullptr),
                ZANTRO_OK);
    }
  }
}

// An empty metadata chunk holds no item: it reads as none, as a writer given none writes none.
TEST(FramedHostile, AnEmptyMetadataChunkIsNone) {
  Parts p = sample();
  p.chunks[p.find(kIccChunk)].data.clear();
  const Bytes file = p.bytes();
  zantro_file_info info{};
  info.size = sizeof info;
  ASSERT_EQ(zantro_read_file_info(file.data(), file.size(), nullptr, &info, nullptr), ZANTRO_OK);
  EXPECT_EQ(info.metadata.icc_profile, nullptr);
  EXPECT_EQ(info.metadata.icc_profile_size, 0u);
  EXPECT_EQ(decodeEveryWay(file).status, ZANTRO_OK);
  // The push decoder tells the same once the first strip has begun.
  zantro_decoder* decoder = nullptr;
  ASSERT_EQ(zantro_decoder_create(nullptr, ignoreRows, nullptr, &decoder), ZANTRO_OK);
  ASSERT_EQ(zantro_decoder_push(decoder, file.data(), file.size(), nullptr), ZANTRO_OK);
  zantro_file_info pushed{};
  pushed.size = sizeof pushed;
  EXPECT_EQ(zantro_decoder_file_info(decoder, &pushed), ZANTRO_OK);
  EXPECT_EQ(pushed.metadata.icc_profile, nullptr);
  EXPECT_EQ(pushed.metadata.icc_profile_size, 0u);
  zantro_decoder_free(decoder);
}

TEST(FramedHostile, EveryTruncationIsRefused) {
  for (int level = 0; level <= 3; ++level) {
    // Level 3 stands for dense strips, at level 0.
    const Bytes file = level < 3 ? framedFile(8, 13, level, 5)
                                 : framedFile(8, 13, 0, 5, nullptr, 7, ZANTRO_CODING_DENSE);
    for (size_t size = 0; size < file.size(); ++size) {
      const Bytes cut(file.begin(), file.begin() + static_cast<long>(size));
      const Outcome outcome = decodeEveryWay(cut);
      EXPECT_EQ(outcome.status, ZANTRO_ERROR_DAMAGED) << size << ": " << outcome.detail;
    }
  }
}

TEST(FramedHostile, TheCallersPixelLimitComesBeforeTheIndex) {
  Parts p = sample();
  writeLe32(1 << 20, &p.chunks[0].data[0]);
  writeLe32(256, &p.chunks[0].data[4]);
  writeLe32(64, &p.chunks[0].data[12]);
  writeLe32(4, &p.chunks[0].data[16]);
  const Outcome outcome = decodeEveryWay(p.bytes(), uint64_t{1} << 24);
  EXPECT_EQ(outcome.status, ZANTRO_ERROR_LIMIT_EXCEEDED);
}

}  // namespace
}  // namespace zantro
