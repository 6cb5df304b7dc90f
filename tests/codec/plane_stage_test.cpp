#include "codec/transform/plane_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "test_planes.h"
#include "tests/support/colour_transform.h"
#include "tests/support/med.h"

namespace zantro {
namespace {

using testing::makePlane;

struct Shape {
  int32_t width, height;
};

// Shapes that take each path: unpredicted (a column, a row), the top row alone, and rows
// wider than a vector of samples.
const Shape kShapes[] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {3, 7}, {37, 5}, {64, 3}};

// The row stage's residuals equal decorrelateColours and then forwardMed at every level,
// from the top and from every later first row (a band of a thread's own).
TEST(ResidualRowsTest, EqualsThePlaneTransforms) {
  std::mt19937 random(7);
  for (const Shape& shape : kShapes) {
    for (int32_t level = 0; level <= 2; ++level) {
      const int32_t w = shape.width, h = shape.height;
      PixelRows pixels;
      ASSERT_TRUE(allocatePixelRows(pixels, w, h));
      for (int32_t i = 0; i < 3 * w * h; ++i) pixels.block[i] = static_cast<uint8_t>(random());
      Plane planes[3];
      for (Plane& plane : planes) ASSERT_TRUE(allocatePlane(plane, w, h));
      decorrelateColours(pixels, w, h, level, planes[0], planes[1], planes[2]);
      for (Plane& plane : planes) forwardMed(plane, w, h);

      for (int32_t first = 0; first < h; ++first) {
        ResidualRows rows;
        ASSERT_TRUE(rows.start(pixels, w, h, level, first));
        for (int32_t y = first; y < h; ++y) {
          const int32_t* row = rows.next();
          for (int k = 0; k < 3; ++k) {
            const std::vector<int32_t> got(row + k * w, row + (k + 1) * w);
            const std::vector<int32_t> want(planes[k].rows[y], planes[k].rows[y] + w);
            ASSERT_EQ(got, want) << w << "x" << h << " level " << level << " first " << first
                                 << " row " << y;
          }
        }
      }
    }
  }
}

// From any residuals, as a damaged file decodes to, the rows and their pixels equal
// inverseMed and restoreColours, modulo 2^32 wherever sums pass the 32-bit range.
TEST(SampleRowsTest, EqualsThePlaneTransformsOnAnyValues) {
  std::mt19937 random(11);
  const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  for (const Shape& shape : kShapes) {
    for (int pick = 0; pick < 3; ++pick) {
      const int32_t w = shape.width, h = shape.height;
      std::vector<int32_t> residuals[3];
      for (std::vector<int32_t>& plane : residuals) {
        for (int32_t i = 0; i < w * h; ++i) {
          // Small photograph-like values, full-range values, and the extremes.
          const uint32_t r = random();
          plane.push_back(pick == 0   ? static_cast<int32_t>(r % 41) - 20
                          : pick == 1 ? static_cast<int32_t>(r)
                                      : extremes[r % 7]);
        }
      }
      Plane planes[3];
      for (int k = 0; k < 3; ++k) makePlane(planes[k], w, h, residuals[k]);
      for (Plane& plane : planes) inverseMed(plane, w, h);
      PixelRows want;
      ASSERT_TRUE(allocatePixelRows(want, w, h));
      restoreColours(planes[0], planes[1], planes[2], w, h, 0, want);

      // Two rows at a time, the odd last row alone; each row's values apart from the next's.
      PixelRows got;
      ASSERT_TRUE(allocatePixelRows(got, w, h));
      SampleRows samples;
      ASSERT_TRUE(samples.start(w, h));
      const auto rowAt = [&](int32_t y) {
        std::vector<std::vector<int32_t>> copy(3);
        for (int k = 0; k < 3; ++k) {
          copy[k].assign(residuals[k].begin() + static_cast<size_t>(y) * w,
                         residuals[k].begin() + static_cast<size_t>(y + 1) * w);
        }
        return copy;
      };
      for (int32_t y = 0; y < h; y += 2) {
        const auto firstValues = rowAt(y);
        const ResidualRow first{
            {firstValues[0].data(), firstValues[1].data(), firstValues[2].data()}};
        if (y + 1 == h) {
          samples.nextTwo(first, nullptr, got.rows[y], nullptr);
        } else {
          const auto secondValues = rowAt(y + 1);
          const ResidualRow second{
              {secondValues[0].data(), secondValues[1].data(), secondValues[2].data()}};
          samples.nextTwo(first, &second, got.rows[y], got.rows[y + 1]);
        }
      }
      EXPECT_EQ(testing::pixelBytes(got, w, h), testing::pixelBytes(want, w, h))
          << w << "x" << h << " pick " << pick;
    }
  }
}

}  // namespace
}  // namespace zantro
