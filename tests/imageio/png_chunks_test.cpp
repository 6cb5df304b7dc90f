// The chunk walk over a PNG stream, whatever pieces it arrives in: every chunk's CRC
// checked, an animation control chunk noticed before its data.
#ifdef ZANTRO_WITH_PNG

#include "imageio/png_chunks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace zantro {
namespace {

std::string bigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto* bytes = reinterpret_cast<const Bytef*>(body.data());
  const uLong crc = crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(body.size()));
  return bigEndian(static_cast<uint32_t>(data.size())) + body +
         bigEndian(static_cast<uint32_t>(crc));
}

// The steps of the walk over stream taken in pieces of piece bytes: the first that is not
// ok, and the type of the chunk it names.
std::pair<PngChunkWalk::Step, std::string> walk(const std::string& stream, size_t piece) {
  PngChunkWalk chunks;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t at = 0; at < stream.size(); at += piece) {
    const PngChunkWalk::Step step = chunks.take(bytes + at, std::min(piece, stream.size() - at));
    if (step != PngChunkWalk::Step::ok) return {step, chunks.type()};
  }
  return {PngChunkWalk::Step::ok, ""};
}

struct WalkCase {
  const char* name;
  std::string stream;
  PngChunkWalk::Step step;
  std::string type;  // of the chunk that stops the walk
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c) { return out << c.name; }

const std::string kHeader = chunk("IHDR", std::string(13, '\1'));
const std::string kText = chunk("tEXt", std::string("Comment\0x", 9));
const std::string kEnd = chunk("IEND", "");

std::string withCrcChanged(std::string chunkBytes) {
  chunkBytes.back() = static_cast<char>(chunkBytes.back() ^ 0x20);
  return chunkBytes;
}

class PngChunkWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(PngChunkWalkTest, GivesTheSameStepInPiecesOfAnySize) {
  const WalkCase& c = GetParam();
  for (size_t piece = 1; piece <= c.stream.size(); ++piece) {
    const auto [step, type] = walk(c.stream, piece);
    EXPECT_EQ(step, c.step) << "pieces of " << piece;
    EXPECT_EQ(type, c.type) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PngChunkWalkTest,
    testing::Values(WalkCase{"Whole", kHeader + kText + kEnd, PngChunkWalk::Step::ok, ""},
                    WalkCase{"EmptyChunkWithBadCrc", kHeader + withCrcChanged(kEnd),
                             PngChunkWalk::Step::badCrc, "IEND"},
                    WalkCase{"AncillaryWithBadCrc", kHeader + withCrcChanged(kText) + kEnd,
                             PngChunkWalk::Step::badCrc, "tEXt"},
                    WalkCase{"DataChangedUnderItsCrc",
                             kHeader + chunk("tEXt", "a").replace(8, 1, "b") + kEnd,
                             PngChunkWalk::Step::badCrc, "tEXt"},
                    // Noticed at its header, whatever follows.
                    WalkCase{"Animation",
                             kHeader + chunk("acTL", std::string(8, '\0')).substr(0, 8),
                             PngChunkWalk::Step::animated, "acTL"}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro

#endif  // ZANTRO_WITH_PNG
