#include "codec/palette/distinct_codes.h"

#include <algorithm>
#include <new>

#include "base/call_memory.h"

namespace zantro {
namespace {

constexpr int32_t kWordBits = 64;
constexpr int32_t kWordBytes = kWordBits / 8;
// Below this many values sorting them costs less than zeroing and scanning a bitset of all
// 2^24 colour codes (2 MiB), which dominates for the tiny images a fuzzer feeds in.
constexpr int64_t kSortedSetMaxValues = 1 << 14;

}  // namespace

bool CodeSet::reset(int64_t valueCount, int32_t codeBits, CodeSetMethod method) {
  words_.reset();
  byteRanks_.reset();
  values_.reset();
  added_ = 0;
  count_ = 0;
  if (method == CodeSetMethod::automatic) {
    method = valueCount <= kSortedSetMaxValues ? CodeSetMethod::sorted : CodeSetMethod::bitset;
  }
  if (method == CodeSetMethod::sorted) {
    // At least one slot, so that an empty set still holds a list to search.
    values_ = allocateArray<int32_t>(static_cast<size_t>(std::max<int64_t>(1, valueCount)));
    return values_ != nullptr;
  }
  // Never fewer than one word: a set of fewer than 64 codes still fills one.
  wordCount_ = std::max(1, (1 << codeBits) / kWordBits);
  words_ = allocateArray<uint64_t>(static_cast<size_t>(wordCount_), true);
  return words_ != nullptr;
}

void CodeSet::merge(const CodeSet& other) {
  if (!other.words_) return;  // never reset: no codes
  for (int32_t w = 0; w < wordCount_; ++w) words_[w] |= other.words_[w];
}

bool CodeSet::finish(bool withRanks) {
  if (!words_) {
    std::sort(values_.get(), values_.get() + added_);
    count_ =
        static_cast<int32_t>(std::unique(values_.get(), values_.get() + added_) - values_.get());
    return true;
  }
  int32_t total = 0;
  if (!withRanks) {
    for (int32_t w = 0; w < wordCount_; ++w) total += countBits(words_[w]);
    count_ = total;
    return true;
  }
  const int32_t byteCount = kWordBytes * wordCount_;
  byteRanks_ = allocateArray<int32_t>(static_cast<size_t>(byteCount));
  if (!byteRanks_) return false;
  for (int32_t b = 0; b < byteCount; ++b) {
    byteRanks_[b] = total;
    total += kByteBitCounts.of[byteAt(static_cast<uint32_t>(b))];
  }
  count_ = total;
  return true;
}

void CodeSet::list(int32_t* out) const {
  if (!words_) {
    std::copy_n(values_.get(), count_, out);
    return;
  }
  // Empty words are passed over whole; most of the 2^24 codes never occur in a photograph.
  for (int32_t w = 0; w < wordCount_; ++w) {
    for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
      *out++ = w * kWordBits + __builtin_ctzll(bits);
    }
  }
}

int32_t CodeSet::sortedRank(int32_t code) const {
  return static_cast<int32_t>(std::lower_bound(values_.get(), values_.get() + count_, code) -
                              values_.get());
}

}  // namespace zantro
