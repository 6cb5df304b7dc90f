// The framed targets' repair of a mutated file's checks.
#include <cstring>
#include <vector>

#include "codec/framed/checksum.h"
#include "codec/framed/framed_layout.h"
#include "fuzz/fuzz_support.h"
#include "zantro/zantro.h"

namespace zantro::fuzz {
namespace {

// As the targets: a strip over 2^14 pixels is left with the check it has.
constexpr uint64_t kMaxRepairPixels = uint64_t{1} << 14;

using Bytes = std::vector<uint8_t>;

// The check a strip's classic file would need: the hash of its decoded pixels.
bool stripPixelsCheck(const uint8_t* classic, size_t size, uint64_t& check) {
  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = kMaxRepairPixels;
  zantro_info info{};
  if (zantro_read_info_ex(classic, size, &options, &info) != ZANTRO_OK) return false;
  const size_t bytes = size_t(info.width) * size_t(info.height) * 3;
  Bytes rgb(bytes + 1);
  if (zantro_decode_ex(classic, size, rgb.data(), size_t(info.width) * 3, &options, nullptr) !=
      ZANTRO_OK) {
    return false;
  }
  check = checksumOf(rgb.data(), bytes);
  return true;
}

}  // namespace

void repairFramedChecks(Bytes& file) {
  if (file.size() >= kSignatureBytes) std::memcpy(file.data(), kFramedSignature, kSignatureBytes);
  for (size_t at = kLeadBytes; file.size() - at >= kChunkFrameBytes && at < file.size();) {
    const uint32_t length = readLe32(&file[at]);
    if (length > file.size() - at - kChunkFrameBytes) break;
    const ChunkType type = readLe32(&file[at + 4]);
    uint64_t check = 0;
    if (type == kHeaderChunk) {
      check = checksumOf(file.data(), at + kChunkHeadBytes + length);
    } else if (type == kStripChunk) {
      if (length < kStripNumberBytes ||
          !stripPixelsCheck(&file[at + 12], length - kStripNumberBytes, check)) {
        check = readLe64(&file[at + 8 + length]);
      }
    } else {
      check = chunkCheck(&file[at], length);
    }
    writeLe64(check, &file[at + 8 + length]);
    at += kChunkFrameBytes + length;
  }
}

}  // namespace zantro::fuzz
