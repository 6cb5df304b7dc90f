/*
 * Pins down a median edge predictor with hand-worked values, then the forward and inverse plane
 * transforms that use such predictions. The example tables fix exact residuals, so a matching
 * error in both directions cannot hide behind a successful round trip. The random test then trades
 * exact residuals for many plane shapes. Both transforms work in place on one Plane, so the
 * forward call must come first and the inverse reads what it left.
 */
#include "tests/support/med.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "test_planes.h"

namespace zantro {
namespace {

using testing::makePlane;
using testing::planeValues;

// The three neighbours of a sample and the prediction they must give; name becomes the test's
// suffix, so it must be unique and alphanumeric.
struct PredictCase {
  const char* name;
  int32_t left, above, corner, expected;
};

class MedPredictTest : public ::testing::TestWithParam<PredictCase> {};

TEST_P(MedPredictTest, PredictsTheMedianEdgeValue) {
  const PredictCase& c = GetParam();
  EXPECT_EQ(medPredict(c.left, c.above, c.corner), c.expected);
}

// A corner strictly between its neighbours gives left + above - corner: 9 + 20 - 11 = 18. At or
// beyond either neighbour, the result is the smaller or larger one instead. In the extreme case
// left + above alone passes INT32_MAX, although the final value fits.
INSTANTIATE_TEST_SUITE_P(
    Rules, MedPredictTest,
    ::testing::Values(PredictCase{"CornerAboveBothGivesSmaller", 9, 14, 20, 9},
                      PredictCase{"CornerBelowBothGivesLarger", 11, 12, 10, 12},
                      PredictCase{"CornerBetweenGivesGradient", 9, 20, 11, 18},
                      PredictCase{"CornerEqualsLargerGivesSmaller", 5, 8, 8, 5},
                      PredictCase{"CornerEqualsSmallerGivesLarger", 5, 8, 5, 8},
                      PredictCase{"AllEqualGivesThatValue", 7, 7, 7, 7},
                      PredictCase{"NegativeSamples", -510, 255, 0, -255},
                      // Values only a damaged file yields: the gradient must not overflow.
                      PredictCase{"ExtremeGradient", INT32_MAX, INT32_MAX - 2, INT32_MAX - 1,
                                  INT32_MAX - 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Samples and residuals are listed row by row, width times height of each.
struct MedCase {
  const char* name;
  int32_t width, height;
  std::vector<int32_t> samples, residuals;
};

class MedExampleTest : public ::testing::TestWithParam<MedCase> {};

TEST_P(MedExampleTest, ForwardGivesResidualsAndInverseGivesSamplesBack) {
  const MedCase& c = GetParam();
  Plane plane;
  makePlane(plane, c.width, c.height, c.samples);
  forwardMed(plane, c.width, c.height);
  EXPECT_EQ(planeValues(plane, c.width, c.height), c.residuals);
  inverseMed(plane, c.width, c.height);
  EXPECT_EQ(planeValues(plane, c.width, c.height), c.samples);
}

// In the 3x3 example the middle sample 20 has left 11, above 12 and corner 10, so 12 is predicted
// and 8 remains. The top row and left column use their one neighbour: 12 - 10 = 2 and 11 - 10 = 1.
INSTANTIATE_TEST_SUITE_P(
    Examples, MedExampleTest,
    ::testing::Values(
        MedCase{"WorkedExample3x3",
                3,
                3,
                {10, 12, 15, 11, 20, 14, 9, 9, 30},
                {10, 2, 3, 1, 8, -6, -2, -9, 21}},
        MedCase{"TwoByTwo", 2, 2, {4, 6, 9, 1}, {4, 2, 5, -8}},
        MedCase{"FlatKeepsOnlyTheFirstValue", 3, 2, {7, 7, 7, 7, 7, 7}, {7, 0, 0, 0, 0, 0}},
        // A single row or column is not predicted at all.
        MedCase{"OneHigh", 4, 1, {3, 9, 1, 200}, {3, 9, 1, 200}},
        MedCase{"OneWide", 1, 4, {3, 9, 1, 200}, {3, 9, 1, 200}},
        MedCase{"OnePixel", 1, 1, {-42}, {-42}}, MedCase{"Empty", 0, 3, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MedRoundTripTest, InverseUndoesForwardOnRandomPlanes) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(12345);
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (int32_t w = 1; w <= 7; ++w) {
    for (int32_t h = 1; h <= 7; ++h) sizes.emplace_back(w, h);
  }
  // Beyond the 49 small shapes, these add long rows, tall columns and odd sizes.
  sizes.insert(sizes.end(), {{64, 3}, {3, 64}, {127, 129}, {500, 20}});
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    // The range of a difference between two byte samples.
    std::uniform_int_distribution<int32_t> sample(-255, 255);
    std::vector<int32_t> samples(size_t(width) * height);
    for (int32_t& s : samples) s = sample(random);
    Plane plane;
    makePlane(plane, width, height, samples);
    forwardMed(plane, width, height);
    inverseMed(plane, width, height);
    EXPECT_EQ(planeValues(plane, width, height), samples);
  }
}

}  // namespace
}  // namespace zantro
