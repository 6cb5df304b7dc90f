/*
 * Checks AdaptiveModel, the adaptive symbol statistics an encoder and a decoder must keep in step,
 * by reading its public fields directly. setSymbolCount must succeed before a model is used;
 * record then counts one symbol and, when countdown runs out, rebuilds the distribution and sets a
 * new interval. The flag given to record and update is true for the encoder's side, whose rebuilds
 * leave the search table as it was. Early tests pin exact numbers for fresh models, interval
 * growth and halving. Later ones run two models side by side and compare the decoder's search
 * table with a plain linear search.
 */
#include "entropy/adaptive_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "entropy/codec_error.h"

namespace zantro {
namespace {

std::vector<uint32_t> distributionOf(const AdaptiveModel& model) {
  return {model.distribution, model.distribution + model.symbolCount};
}

std::vector<uint32_t> countsOf(const AdaptiveModel& model) {
  return {model.counts, model.counts + model.symbolCount};
}

// The expected shape of a fresh model of n symbols. In the cases below, interval is (n + 6) / 2
// rounded down, so 17 gives 11, and searchBuckets is 0 where the model has no search table.
struct FreshModelCase {
  uint32_t n;
  uint32_t interval;
  uint32_t searchBuckets;
};

class FreshModelTest : public testing::TestWithParam<FreshModelCase> {};

// A fresh model: uniform counts, D[k] = (k x (2^31 div n)) >> 16, the search table of its
// alphabet, and storage laid out as distribution, then counts.
TEST_P(FreshModelTest, HasUniformStatisticsAndItsTableShape) {
  const FreshModelCase& c = GetParam();
  AdaptiveModel model;
  ASSERT_EQ(model.setSymbolCount(c.n), nullptr);
  EXPECT_EQ(model.symbolCount, c.n);
  EXPECT_EQ(model.lastSymbol, c.n - 1);
  EXPECT_EQ(model.total, c.n);
  EXPECT_EQ(model.updateInterval, c.interval);
  EXPECT_EQ(model.countdown, c.interval);
  EXPECT_EQ(model.counts, model.distribution + c.n);
  EXPECT_EQ(model.searchBuckets(), c.searchBuckets);
  EXPECT_EQ(model.searchTable == nullptr, c.searchBuckets == 0);
  // Buckets times bucket width must cover exactly the 2^15 range of the distribution: 64 buckets
  // need a shift of 9, 2048 a shift of 4.
  if (c.searchBuckets != 0) {
    EXPECT_EQ(model.searchBuckets() << model.searchShift, 1u << 15);
  }
  const uint32_t scale = (1u << 31) / c.n;
  for (uint32_t k = 0; k < c.n; ++k) {
    ASSERT_EQ(model.distribution[k], (k * scale) >> 16) << "k=" << k;
    ASSERT_EQ(model.counts[k], 1u);
  }
}

// The sizes sit on both sides of each change of table: 8 has none and 9 has 64 buckets, 16 and 17
// go from 64 to 128, 32 and 33 from 128 to 256, while 64 and 65 share 256.
INSTANTIATE_TEST_SUITE_P(Alphabets, FreshModelTest,
                         testing::Values(FreshModelCase{2, 4, 0}, FreshModelCase{3, 4, 0},
                                         FreshModelCase{8, 7, 0}, FreshModelCase{9, 7, 64},
                                         FreshModelCase{16, 11, 64}, FreshModelCase{17, 11, 128},
                                         FreshModelCase{32, 19, 128}, FreshModelCase{33, 19, 256},
                                         FreshModelCase{64, 35, 256}, FreshModelCase{65, 35, 256},
                                         FreshModelCase{1024, 515, 1024},
                                         FreshModelCase{2048, 1027, 2048}));

TEST(AdaptiveModelTest, FreshTablesOfTheSmallAlphabets) {
  AdaptiveModel two;
  ASSERT_EQ(two.setSymbolCount(2), nullptr);
  EXPECT_EQ(distributionOf(two), (std::vector<uint32_t>{0, 16384}));

  AdaptiveModel three;
  ASSERT_EQ(three.setSymbolCount(3), nullptr);
  const uint32_t scale = (1u << 31) / 3;
  EXPECT_EQ(distributionOf(three), (std::vector<uint32_t>{0, scale >> 16, (2 * scale) >> 16}));

  AdaptiveModel seventeen;
  ASSERT_EQ(seventeen.setSymbolCount(17), nullptr);
  // 2^31 div 17 is 126,322,567, and shifting that right by 16 gives 1927.
  EXPECT_EQ(seventeen.distribution[1], 1927u);
}

TEST(AdaptiveModelTest, FirstRebuildOfTwoSymbolsFollowsTheCounts) {
  AdaptiveModel model;
  ASSERT_EQ(model.setSymbolCount(2), nullptr);
  // The fresh interval for two symbols is 4, so the fourth record triggers the rebuild. Counts of
  // 1 and 5 then put the boundary at a sixth of 2^15, 5461, and the interval becomes 4 + 4 / 4 =
  // 5.
  for (int i = 0; i < 4; ++i) model.record(1, true);
  EXPECT_EQ(countsOf(model), (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(model.total, 6u);
  EXPECT_EQ(model.distribution[1], ((1u << 31) / 6) >> 16);
  EXPECT_EQ(model.distribution[1], 5461u);
  EXPECT_EQ(model.updateInterval, 5u);
  EXPECT_EQ(model.countdown, 5u);
}

// The interval grows by a quarter, rounding down, up to 8n + 48.
TEST(AdaptiveModelTest, IntervalsGrowToTheirLimit) {
  struct Case {
    uint32_t n;
    std::vector<uint32_t> intervals;
  };
  const Case cases[] = {
      {2, {4, 5, 6, 7, 8, 10, 12, 15, 18, 22, 27, 33, 41, 51, 63, 64, 64}},
      {16, {11, 13, 16, 20, 25, 31, 38, 47, 58, 72, 90, 112, 140, 175, 176, 176}},
  };
  for (const Case& c : cases) {
    AdaptiveModel model;
    ASSERT_EQ(model.setSymbolCount(c.n), nullptr);
    std::vector<uint32_t> seen{model.updateInterval};
    while (seen.size() < c.intervals.size()) {
      // Copied first because record changes countdown. Exactly this many records bring one
      // rebuild, so seen gains one entry per interval: for n = 2, 51 grows to 63, and the next
      // step, 78, is held at 64.
      const uint32_t before = model.countdown;
      for (uint32_t i = 0; i < before; ++i) model.record(i % c.n, true);
      seen.push_back(model.updateInterval);
    }
    EXPECT_EQ(seen, c.intervals) << "n=" << c.n;
  }

  AdaptiveModel large;
  ASSERT_EQ(large.setSymbolCount(2048), nullptr);
  // Enough symbols to reach the limit of 8 x 2048 + 48 = 16,432 from a first interval of 1027.
  for (int i = 0; i < 200000; ++i) large.record(i % 2048, false);
  EXPECT_EQ(large.updateInterval, 16432u);
}

// Counts are halved, rounding up, when the rebuild's total passes 2^15, and only then.
TEST(AdaptiveModelTest, HalvesAbove32768Only) {
  struct Case {
    uint32_t lastCount;
    std::vector<uint32_t> countsAfter;
    uint32_t totalAfter;
  };
  const Case cases[] = {
      {32763, {1, 1, 2, 16382}, 16386},  // total comes to 32,769
      {32762, {1, 2, 3, 32762}, 32768},  // total comes to exactly 32,768
  };
  for (const Case& c : cases) {
    AdaptiveModel model;
    ASSERT_EQ(model.setSymbolCount(4), nullptr);
    model.counts[0] = 1;
    model.counts[1] = 2;
    model.counts[2] = 3;
    model.counts[3] = c.lastCount;
    // update adds the interval just finished to total, so total must start that much below the sum
    // of the counts. With four symbols the interval is 5: counts summing to 32,769 need a total of
    // 32,764 here. Halving then rounds 1, 2, 3 and 32,763 up to 1, 1, 2 and 16,382, so no count
    // falls to zero.
    model.total = 6 + c.lastCount - model.updateInterval;
    model.update(true);
    EXPECT_EQ(countsOf(model), c.countsAfter) << c.lastCount;
    EXPECT_EQ(model.total, c.totalAfter) << c.lastCount;
  }
}

// Checks a model just after a rebuild; between rebuilds total lags behind the counts and the first
// assertion would not hold. Strictly rising distribution values mean that every symbol keeps a
// range of its own, however rare it is.
void expectWellFormed(const AdaptiveModel& model) {
  const uint32_t n = model.symbolCount;
  const std::vector<uint32_t> counts = countsOf(model);
  ASSERT_EQ(model.total, std::accumulate(counts.begin(), counts.end(), 0u));
  ASSERT_LE(model.total, 1u << 15);
  ASSERT_EQ(model.distribution[0], 0u);
  for (uint32_t k = 1; k < n; ++k) ASSERT_LT(model.distribution[k - 1], model.distribution[k]);
  ASSERT_LT(model.distribution[n - 1], 1u << 15);
  // Every q a well-formed block can produce lies in the bracket of its bucket; the search
  // table's bounds are D of each bucket's first symbol and the next.
  auto expectBrackets = [&](const uint32_t* table, uint32_t shift, uint32_t last) {
    // The true symbol for q is the last one whose distribution value is not above q. As q only
    // rises, s carries over from one q to the next and never has to move back.
    uint32_t s = 0;
    for (uint32_t q = 0; q < (1u << 15) + 64; ++q) {
      while (s + 1 < n && model.distribution[s + 1] <= q) ++s;
      // Values of q from 2^15 up can pass the final bracket, so the bucket is clamped: with a
      // shift of 4, q = 32,831 gives 2051, which becomes 2048. The entry at k + 1 therefore still
      // exists.
      const uint32_t k = std::min(q >> shift, last - 1);
      ASSERT_LE(table[k], s) << "q=" << q;
      ASSERT_GE(table[k + 1], s) << "q=" << q;
    }
    // From the bucket of 2^15 on, every entry holds the last symbol.
    for (uint32_t k = (1u << 15) >> shift; k <= last; ++k) ASSERT_EQ(table[k], n - 1);
  };
  if (model.searchTable == nullptr) return;
  expectBrackets(model.searchTable, model.searchShift, model.searchBuckets() + 1);
  for (uint32_t k = 0; k <= model.searchBuckets() + 1; ++k) {
    const uint32_t first = model.searchTable[k];
    // The last symbol has no successor in the distribution, so its upper bound is 2^15. That still
    // fits the high 16 bits of the packed word, with the symbol's own distribution value in the
    // low 16.
    const uint32_t high = first + 1 < n ? model.distribution[first + 1] : 1u << 15;
    ASSERT_EQ(model.searchBounds()[k], model.distribution[first] | high << 16) << "k=" << k;
  }
}

// Encoder and decoder models fed the same skewed symbols agree after every symbol, and
// every rebuild keeps the distribution and the table well formed.
TEST(AdaptiveModelTest, EncoderAndDecoderModelsStayEqualAndWellFormed) {
  for (uint32_t n : {2u, 9u, 16u, 17u, 300u, 2048u}) {
    SCOPED_TRACE(n);
    AdaptiveModel encoder;
    AdaptiveModel decoder;
    ASSERT_EQ(encoder.setSymbolCount(n), nullptr);
    ASSERT_EQ(decoder.setSymbolCount(n), nullptr);
    // Gives an empty vector for a model without a search table, as with n = 2, so the comparison
    // at the end holds there too.
    auto tableOf = [](const AdaptiveModel& model) {
      if (model.searchTable == nullptr) return std::vector<uint32_t>();
      return std::vector<uint32_t>(model.searchTable,
                                   model.searchTable + 2 * (model.searchBuckets() + 2));
    };
    const std::vector<uint32_t> freshTable = tableOf(encoder);
    std::mt19937 random(n);
    // A geometric distribution needs a probability below 1, and 8 / n would be 4 for two symbols,
    // hence the separate 0.3. The other sizes get a mean near n / 8, and rare draws past the
    // alphabet are clamped to its last symbol.
    std::geometric_distribution<uint32_t> skewed(n > 2 ? 8.0 / n : 0.3);
    int rebuilds = 0;
    for (int i = 0; i < 120000; ++i) {
      const uint32_t symbol = std::min(skewed(random), n - 1);
      // Read before record, which resets countdown on a rebuild; a value of 1 means the coming
      // symbol triggers it.
      const bool rebuild = encoder.countdown == 1;
      encoder.record(symbol, true);
      decoder.record(symbol, false);
      ASSERT_EQ(encoder.countdown, decoder.countdown);
      if (!rebuild) continue;
      ++rebuilds;
      ASSERT_EQ(countsOf(encoder), countsOf(decoder));
      ASSERT_EQ(distributionOf(encoder), distributionOf(decoder));
      ASSERT_EQ(encoder.total, decoder.total);
      ASSERT_EQ(encoder.updateInterval, decoder.updateInterval);
      expectWellFormed(decoder);
    }
    // Guards against a run in which the checks above were hardly ever reached, since they are
    // skipped for symbols that trigger no rebuild.
    EXPECT_GT(rebuilds, 10);
    // The encoder's rebuilds never touch its table.
    EXPECT_EQ(tableOf(encoder), freshTable);
  }
}

TEST(AdaptiveModelTest, SameAlphabetKeepsStorageAndResets) {
  AdaptiveModel model;
  ASSERT_EQ(model.setSymbolCount(40), nullptr);
  const uint32_t* storage = model.distribution;
  // Skews the counts and lengthens the interval, so that the second call has something to reset.
  // The countdown must return to (40 + 6) / 2 = 23.
  for (int i = 0; i < 1000; ++i) model.record(3, false);
  ASSERT_EQ(model.setSymbolCount(40), nullptr);
  EXPECT_EQ(model.distribution, storage);
  EXPECT_EQ(model.total, 40u);
  EXPECT_EQ(model.countdown, 23u);
  EXPECT_EQ(countsOf(model), std::vector<uint32_t>(40, 1));

  // Moving from 40 symbols to 5 must also drop the search table, or a search would use one built
  // for the old alphabet.
  ASSERT_EQ(model.setSymbolCount(5), nullptr);
  EXPECT_EQ(model.symbolCount, 5u);
  EXPECT_EQ(model.searchTable, nullptr);
  EXPECT_EQ(countsOf(model), std::vector<uint32_t>(5, 1));
}

// A refused alphabet is reported, not fatal, and a refusal does not spoil the model for a
// valid alphabet afterwards.
TEST(AdaptiveModelTest, RefusesAlphabetsOutside2To2048) {
  // 1 and 2049 lie just outside the accepted range; 0 and the largest 32-bit value are the
  // extremes.
  for (uint32_t n : {0u, 1u, 2049u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    AdaptiveModel fresh;
    EXPECT_STREQ(fresh.setSymbolCount(n), kFaultSymbolCount);
    EXPECT_EQ(fresh.symbolCount, 0u);
    EXPECT_EQ(fresh.distribution, nullptr);

    AdaptiveModel used;
    ASSERT_EQ(used.setSymbolCount(40), nullptr);
    // Only the returned message is checked here; what the fields hold between the refusal and the
    // next accepted alphabet is left open.
    EXPECT_STREQ(used.setSymbolCount(n), kFaultSymbolCount);
    ASSERT_EQ(used.setSymbolCount(3), nullptr);
    EXPECT_EQ(used.symbolCount, 3u);
    EXPECT_EQ(countsOf(used), std::vector<uint32_t>(3, 1));
  }
}

}  // namespace
}  // namespace zantro
