#pragma once
// The chunks of a PNG stream as they pass, after its signature: each chunk is a 4-byte
// big-endian length, a 4-letter type, its data and a CRC of the type and data. Every chunk's
// CRC is checked, critical or ancillary, known or not, and an animation's control chunk is
// noticed before its data, so that a reader refuses what is not one exact image.

#include <cstddef>
#include <cstdint>

namespace zantro {

class PngChunkWalk {
 public:
  enum class Step {
    ok,
    badCrc,    // the chunk whose type() is given fails its CRC
    animated,  // an animation control chunk: the file holds frames beyond its image
  };

  // Takes the next count bytes of the stream; ok until one completes a chunk that fails.
  Step take(const uint8_t* bytes, size_t count);
  // The type of the chunk being read, as a string of four characters.
  const char* type() const { return type_; }

 private:
  enum class Part { header, data, crc };
  static constexpr size_t kHeaderBytes = 8;  // length and type
  static constexpr size_t kCrcBytes = 4;

  Part part_ = Part::header;
  uint8_t held_[kHeaderBytes] = {};  // the header or the CRC, as they arrive
  size_t heldBytes_ = 0;
  uint32_t remaining_ = 0;  // data bytes still to come
  unsigned long crc_ = 0;
  char type_[5] = "";
};

}  // namespace zantro
