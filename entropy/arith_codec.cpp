/*
 * Starts, ends and frames the coder's blocks; the symbols between are coded by the header's inline
 * functions. Encoding gathers code bytes in codeBuffer, and writeBlock copies them out behind
 * their length; readBlock unmasks a frame into that same buffer and starts the decoder on it. One
 * buffer serves both directions, so mode admits one block at a time.
 */
#include "entropy/arith_codec.h"

#include <cstring>
#include <new>

#include "base/call_memory.h"

namespace zantro {

namespace {

constexpr uint32_t kFullRange = 0xFFFFFFFFu;
constexpr uint32_t kPrefixGroupBits = 7;
constexpr uint8_t kPrefixMore = 0x80;
constexpr uint8_t kPrefixGroupMask = 0x7F;

}  // namespace

ArithCodec::ArithCodec(uint32_t size) { setBuffer(size); }

ArithCodec::~ArithCodec() { releaseBlock(codeBuffer); }

bool ArithCodec::fail(CoderFault message) {
  if (fault == nullptr) fault = message;
  return false;
}

bool ArithCodec::setBuffer(uint32_t size) {
  if (size < kMinCodecBuffer || size > kMaxCodecBuffer) return fail(kFaultBufferSize);
  if (mode != kIdle) return fail(kFaultBufferInUse);
  if (size <= bufferSize) return true;
  // The old contents are not kept. Pointer and size are cleared before the allocation, so a
  // failure leaves no buffer rather than a dangling one.
  releaseBlock(codeBuffer);
  codeBuffer = nullptr;
  bufferSize = 0;
  // Cleared once, so that a damaged block reads the same bytes on every run.
  uint8_t* buffer = allocateArray<uint8_t>(size + kCodecBufferSpare, true).release();
  if (buffer == nullptr) return fail(kFaultBufferMemory);
  codeBuffer = buffer;
  bufferSize = size;
  return true;
}

bool ArithCodec::startEncoder() {
  if (fault != nullptr) return false;
  if (mode != kIdle) return fail(kFaultStartEncoder);
  if (bufferSize == 0) return fail(kFaultNoBuffer);
  mode = kEncoding;
  low = 0;
  range = kFullRange;
  cursor = codeBuffer;
  return true;
}

// For example, the bytes 12 FF FF before cursor become 13 00 00.
void ArithCodec::propagateCarry(uint8_t* cursor) {
  // Never walks past the first code byte: every interval lies inside [0, 2^32 - 1).
  uint8_t* p = cursor - 1;
  while (*p == 0xFF) *p-- = 0;
  ++*p;
}

uint32_t ArithCodec::stopEncoder() {
  if (mode != kEncoding) {
    fail(kFaultStopEncoder);
    return 0;
  }
  mode = kIdle;
  // The smallest raise of low that leaves every continuation inside the final interval,
  // written as two bytes when the range allows no less, else as one.
  const uint32_t start = low;
  if (range <= (1u << 25)) {
    low += 1u << 23;
    // This range only steers renormalise: 2^15 needs two shifts of 8 bits to reach 2^24 and so
    // writes two bytes, while the 2^23 below needs one.
    range = 1u << 15;
  } else {
    // With low 0x12345678 and range 2^26, low becomes 0x13345678 and the byte 0x13 is written.
    // Whatever follows it, the code value stays within 0x12345678 to 0x16345678.
    low += 1u << 24;
    range = 1u << 23;
  }
  // A smaller low means that the sum wrapped. The carry belongs to bytes already written, so it
  // goes in before renormalise moves cursor.
  if (low < start) propagateCarry(cursor);
  renormalise(cursor, low, range);
  const uint32_t length = static_cast<uint32_t>(cursor - codeBuffer);
  if (length > bufferSize) {
    fail(kFaultOverflow);
    return 0;
  }
  return length;
}

uint32_t ArithCodec::writeBlock(uint8_t* bytes, uint32_t position) {
  const uint32_t length = stopEncoder();
  if (fault != nullptr) return position;
  uint32_t rest = length;
  do {
    // A length of 300 is written as AC 02: its low seven bits, 44, with the continuation bit, then
    // 2.
    const uint8_t group = rest & kPrefixGroupMask;
    rest >>= kPrefixGroupBits;
    bytes[position++] = rest != 0 ? group | kPrefixMore : group;
  } while (rest != 0);
  std::memcpy(bytes + position, codeBuffer, length);
  return position + length;
}

bool ArithCodec::readBlock(const uint8_t* bytes, uint32_t& position, uint32_t end,
                           uint8_t mask) {
  uint32_t next = position;
  uint32_t length = 0;
  uint32_t prefixBytes = 0;
  uint8_t byte;
  do {
    if (next >= end || prefixBytes == kMaxFramePrefixBytes) return false;
    byte = static_cast<uint8_t>(bytes[next++] ^ mask);
    length |= static_cast<uint32_t>(byte & kPrefixGroupMask) << (kPrefixGroupBits * prefixBytes);
    ++prefixBytes;
  } while (byte & kPrefixMore);
  // The loop leaves next at most end, so end - next cannot wrap, as next + length could.
  if (length > bufferSize || length > end - next) return false;
  // Tested before the copy, which would otherwise overwrite the code bytes of a running block.
  if (!canStartDecoder()) return false;
  maskBytes(bytes + next, length, mask, codeBuffer);
  startDecoder();
  position = next + length;
  return true;
}

bool ArithCodec::canStartDecoder() {
  if (fault != nullptr) return false;
  if (mode != kIdle) return fail(kFaultStartDecoder);
  if (bufferSize == 0) return fail(kFaultNoBuffer);
  return true;
}

bool ArithCodec::startDecoder() {
  if (!canStartDecoder()) return false;
  mode = kDecoding;
  range = kFullRange;
  // A block may be shorter than these four bytes. What lies after it does not alter the symbols,
  // because stopEncoder picks last bytes that hold for every continuation.
  value = static_cast<uint32_t>(codeBuffer[0]) << 24 | static_cast<uint32_t>(codeBuffer[1]) << 16 |
          static_cast<uint32_t>(codeBuffer[2]) << 8 | codeBuffer[3];
  cursor = codeBuffer + 3;
  return true;
}

void ArithCodec::stopDecoder() {
  if (mode != kDecoding) {
    fail(kFaultStopDecoder);
    return;
  }
  mode = kIdle;
}

}  // namespace zantro
