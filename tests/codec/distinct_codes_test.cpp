#include "codec/palette/distinct_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/palette/colour_code.h"

namespace zantro {
namespace {

// Both ends of the code range, repeats, and an empty set, by either method.
TEST(CodeSetTest, ListsEachCodeOnceInAscendingOrder) {
  const int32_t top = kColourCodeCount - 1;
  const std::vector<int32_t> codes = {top, 5, 0, 5, 77, top, 0, 4};
  for (CodeSetMethod method : {CodeSetMethod::bitset, CodeSetMethod::sorted}) {
    CodeSet set;
    ASSERT_TRUE(set.reset(static_cast<int64_t>(codes.size()), kColourCodeBits, method));
    for (int32_t code : codes) set.add(code);
    ASSERT_TRUE(set.finish(false));
    std::vector<int32_t> listed(set.count());
    set.list(listed.data());
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 4, 5, 77, top}));

    CodeSet empty;
    ASSERT_TRUE(empty.reset(0, kColourCodeBits, method));
    ASSERT_TRUE(empty.finish(true));
    EXPECT_EQ(empty.count(), 0);
  }
}

// Sets filled by bands of rows on their own threads merge into the set of all their codes;
// a band's set that was never reset adds nothing.
TEST(CodeSetTest, MergedBandsHoldEveryCodeOfEachBand) {
  const int32_t top = kColourCodeCount - 1;
  const std::vector<int32_t> bands[] = {{top, 5, 0}, {5, 77}, {}, {4, 63, 64}};
  CodeSet whole;
  ASSERT_TRUE(whole.reset(100000, kColourCodeBits, CodeSetMethod::bitset));
  for (const std::vector<int32_t>& band : bands) {
    CodeSet part;
    if (!band.empty()) {
      ASSERT_TRUE(
          part.reset(static_cast<int64_t>(band.size()), kColourCodeBits, CodeSetMethod::bitset));
    }
    for (int32_t code : band) part.add(code);
    whole.merge(part);
  }
  ASSERT_TRUE(whole.finish(false));
  std::vector<int32_t> listed(whole.count());
  whole.list(listed.data());
  EXPECT_EQ(listed, (std::vector<int32_t>{0, 4, 5, 63, 64, 77, top}));
}

}  // namespace
}  // namespace zantro

namespace zantro {
namespace {

struct CodeSetCase {
  const char* name;
  int32_t codeBits;
  int32_t values;
  int32_t spread;  // codes drawn from 0 .. spread - 1, so that some repeat and groups fill
};

class CodeSetMethodsTest : public ::testing::TestWithParam<CodeSetCase> {};

// The sorted list spares small images the bitset; every answer must be the bitset's.
TEST_P(CodeSetMethodsTest, SortedListAnswersAsTheBitset) {
  const CodeSetCase c = GetParam();
  std::mt19937 random(c.values);
  std::vector<int32_t> codes(c.values);
  for (int32_t& code : codes) code = static_cast<int32_t>(random() % c.spread);
  CodeSet bitset;
  CodeSet sorted;
  ASSERT_TRUE(bitset.reset(c.values, c.codeBits, CodeSetMethod::bitset));
  ASSERT_TRUE(sorted.reset(c.values, c.codeBits, CodeSetMethod::sorted));
  for (int32_t code : codes) {
    bitset.add(code);
    sorted.add(code);
  }
  ASSERT_TRUE(bitset.finish(true));
  ASSERT_TRUE(sorted.finish(true));
  ASSERT_EQ(bitset.count(), sorted.count());
  std::vector<int32_t> fromBitset(bitset.count());
  std::vector<int32_t> fromSorted(sorted.count());
  bitset.list(fromBitset.data());
  sorted.list(fromSorted.data());
  EXPECT_EQ(fromBitset, fromSorted);
  EXPECT_TRUE(std::is_sorted(fromBitset.begin(), fromBitset.end()));
  // Probes at every code of the set, beside it and at both ends of the range.
  std::vector<int32_t> probes = {0, (1 << c.codeBits) - 1};
  for (int32_t code : codes) {
    probes.insert(probes.end(),
                  {code, std::max(0, code - 1), std::min(code + 1, (1 << c.codeBits) - 1)});
  }
  for (int32_t probe : probes) {
    ASSERT_EQ(bitset.rank(probe), sorted.rank(probe)) << probe;
    for (int32_t shift : {3, 6}) {
      ASSERT_EQ(bitset.rankInGroup(probe, shift), sorted.rankInGroup(probe, shift)) << probe;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, CodeSetMethodsTest,
                         ::testing::Values(CodeSetCase{"Empty", 24, 0, 1},
                                           CodeSetCase{"OneCode", 24, 1, 1},
                                           CodeSetCase{"DenseGroups", 24, 3000, 700},
                                           CodeSetCase{"SparseCodes", 24, 3000, 1 << 24},
                                           CodeSetCase{"SmallCodeRange", 5, 40, 32},
                                           CodeSetCase{"GroupCodes", 18, 20000, 1 << 18}),
                         [](const ::testing::TestParamInfo<CodeSetCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace zantro
