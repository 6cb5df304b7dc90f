#include "codec/distinct_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/colour_code.h"
#include "test_planes.h"

namespace zantro {
namespace {

TEST(DistinctCodesTest, ListsEachCodeOnceInAscendingOrder) {
  const int32_t top = kColourCodeCount - 1;
  Plane codes;
  testing::makePlane(codes, 4, 2, {top, 5, 0, 5, 77, top, 0, 4});
  std::unique_ptr<int32_t[]> distinct;
  int32_t count = -1;
  ASSERT_EQ(findDistinctCodes(codes, 4, 2, distinct, count), CodecStatus::ok);
  EXPECT_EQ(std::vector<int32_t>(distinct.get(), distinct.get() + count),
            (std::vector<int32_t>{0, 4, 5, 77, top}));
}

TEST(DistinctCodesTest, AnEmptyPlaneHasNoCodes) {
  Plane codes;
  ASSERT_TRUE(allocatePlane(codes, 0, 3));
  std::unique_ptr<int32_t[]> distinct(new int32_t[1]);
  int32_t count = -1;
  ASSERT_EQ(findDistinctCodes(codes, 0, 3, distinct, count), CodecStatus::ok);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(distinct, nullptr);
}

}  // namespace
}  // namespace zantro
