/*
 * Follows PNG chunks through runs of bytes that may split a chunk anywhere, since the place
 * reached is kept between calls. Header and CRC bytes gather in one small buffer, while chunk data
 * only feeds the running CRC. A result other than ok leaves the rest of the run untaken.
 */
#include "imageio/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zantro {
namespace {

// The chunk that makes a PNG an animation; an image reader would show its first frame alone.
constexpr char kAnimationControl[] = "acTL";
constexpr size_t kTypeBytes = 4;

uint32_t bigEndian32(const uint8_t* bytes) {
  // Widened first, as a top byte of 0x80 or more would overflow a signed int when shifted by 24.
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

}  // namespace

PngChunkWalk::Step PngChunkWalk::take(const uint8_t* bytes, size_t count) {
  size_t at = 0;
  while (at < count) {
    if (part_ == Part::data) {
      const size_t length = std::min<size_t>(remaining_, count - at);
      crc_ = crc32(crc_, bytes + at, static_cast<uInt>(length));
      at += length;
      remaining_ -= static_cast<uint32_t>(length);
      if (remaining_ == 0) part_ = Part::crc;
      continue;
    }
    held_[heldBytes_++] = bytes[at++];
    if (part_ == Part::header && heldBytes_ == kHeaderBytes) {
      heldBytes_ = 0;
      remaining_ = bigEndian32(held_);
      std::memcpy(type_, held_ + kHeaderBytes - kTypeBytes, kTypeBytes);
      type_[kTypeBytes] = '\0';
      // The CRC starts at the type; the length is not covered.
      crc_ = crc32(crc32(0, nullptr, 0), held_ + kHeaderBytes - kTypeBytes, kTypeBytes);
      part_ = remaining_ == 0 ? Part::crc : Part::data;
      if (std::memcmp(type_, kAnimationControl, kTypeBytes) == 0) return Step::animated;
    } else if (part_ == Part::crc && heldBytes_ == kCrcBytes) {
      heldBytes_ = 0;
      if (bigEndian32(held_) != crc_) return Step::badCrc;
      part_ = Part::header;
    }
  }
  return Step::ok;
}

}  // namespace zantro
