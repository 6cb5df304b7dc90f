#pragma once
// What the sequence coder's and readers' tests share: byte and value lists, and the payload
// that encodeSequence makes of a value list.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entropy/sequence_coder.h"

namespace zantro::test {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<int32_t>;

inline Bytes encode(const Values& values) {
  SequenceBuffer buffer;
  EXPECT_TRUE(encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer));
  EXPECT_LE(buffer.length, buffer.capacity);
  return Bytes(buffer.data, buffer.data + buffer.length);
}

}  // namespace zantro::test
