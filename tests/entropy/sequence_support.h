#pragma once
// What the sequence coder's and readers' tests share: byte and value lists, and the payload
// that encodeSequence makes of a value list.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entropy/codec_error.h"
#include "entropy/sequence_coder.h"

namespace zantro::test {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<int32_t>;

inline Bytes encode(const Values& values) {
  SequenceBuffer buffer;
  CoderFault fault = kFaultOverflow;  // anything but nullptr, to see that it is cleared
  EXPECT_EQ(encodeSequence(values.data(), static_cast<int32_t>(values.size()), buffer, fault),
            SequenceStatus::ok);
  EXPECT_EQ(fault, nullptr);
  EXPECT_LE(buffer.length, buffer.capacity);
  return Bytes(buffer.data, buffer.data + buffer.length);
}

}  // namespace zantro::test
