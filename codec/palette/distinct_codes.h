#pragma once
// The set of colour codes (or groups) that occur in an image, with the ranks that the
// low-bit palette needs: found without hashing or sorting a large image's values.

#include <cstdint>
#include <memory>

#include "base/call_memory.h"

namespace zantro {

// The number of set bits of a word, in a form that needs no processor extension (and that
// the compiler turns into the bit-count instruction where it may use it).
inline int32_t countBits(uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555u;
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int32_t>((word * 0x0101010101010101u) >> 56);
}

// How a CodeSet holds its codes: a bit per possible code, or the codes themselves, sorted.
// Both answer every query alike; the sorted list spares a small image the bitset's zeroing.
enum class CodeSetMethod { automatic, bitset, sorted };

// The number of set bits of each byte value, so that a rank needs no count of a whole word.
struct ByteBitCounts {
  uint8_t of[256];
};
constexpr ByteBitCounts makeByteBitCounts() {
  ByteBitCounts counts{};
  for (int32_t byte = 1; byte < 256; ++byte) counts.of[byte] = counts.of[byte >> 1] + (byte & 1);
  return counts;
}
inline constexpr ByteBitCounts kByteBitCounts = makeByteBitCounts();

// The set of codes (0 to 2^codeBits - 1) that occur among the values of an image: fill it with
// add, then finish it, then ask for the codes in ascending order or for ranks.
class CodeSet {
 public:
  // Prepares for at most valueCount adds. False when memory runs out.
  bool reset(int64_t valueCount, int32_t codeBits, CodeSetMethod method = CodeSetMethod::automatic);
  void add(int32_t code) {
    if (words_) {
      words_[code >> 6] |= uint64_t{1} << (code & 63);
    } else {
      values_[added_++] = code;
    }
  }
  // Adds every code of other, a set of the same codes filled on another thread. Both must
  // hold their codes as bitsets (CodeSetMethod::bitset) and neither be finished yet; a set
  // never reset has no codes to add.
  void merge(const CodeSet& other);
  // Settles the count, and with withRanks the rank queries. False when memory runs out.
  bool finish(bool withRanks);

  int32_t count() const { return count_; }
  // Writes the count() codes, ascending.
  void list(int32_t* out) const;
  // The number of codes in the set below code; code must be in the code range, and the set
  // finished with ranks. One byte's count from a table: the rebuild asks this for every pixel.
  int32_t rank(int32_t code) const {
    if (!words_) return sortedRank(code);
    const uint32_t byte = static_cast<uint32_t>(code) >> 3;
    const uint32_t below = (1u << (code & 7)) - 1;
    return byteRanks_[byte] + kByteBitCounts.of[byteAt(byte) & below];
  }

  // The number of codes in the set below code that agree with it above its low shift bits
  // (shift at most 6, so that they share one word of the bitset). Needs no ranks.
  int32_t rankInGroup(int32_t code, int32_t shift) const {
    if (!words_) return sortedRank(code) - sortedRank(code >> shift << shift);
    if (shift <= 3) {
      // The group lies within one byte.
      const int32_t position = code & 7;
      const int32_t groupStart = position >> shift << shift;
      const uint32_t below = (1u << (position - groupStart)) - 1;
      return kByteBitCounts.of[byteAt(static_cast<uint32_t>(code) >> 3) >> groupStart & below];
    }
    const int32_t position = code & 63;
    const int32_t groupStart = position >> shift << shift;
    const uint64_t below = (uint64_t{1} << (position - groupStart)) - 1;
    return countBits(words_[code >> 6] >> groupStart & below);
  }

 private:
  int32_t sortedRank(int32_t code) const;
  // Bits 8 x byte to 8 x byte + 7 of the bitset, read in place: the words are written as
  // words, so that adding a code stores no byte that the compiler must assume aliases all.
  uint32_t byteAt(uint32_t byte) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    byte ^= 7;
#endif
    return reinterpret_cast<const uint8_t*>(words_.get())[byte];
  }

  BlockArray<uint64_t> words_;     // bitset method: bit c set when code c occurs
  BlockArray<int32_t> byteRanks_;  // bitset method: codes set below each byte
  BlockArray<int32_t> values_;     // sorted method: the codes added, then sorted unique
  int64_t added_ = 0;
  int32_t wordCount_ = 0;
  int32_t count_ = 0;
};

}  // namespace zantro
