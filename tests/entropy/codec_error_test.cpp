/*
 * Drives the codec into each kind of misuse and checks that it reports the matching message
 * through its fault field instead of ending the program. A table supplies a buffer size, an action
 * and the expected message; one test body runs the action and then tries the codec's other calls.
 * The first fault is permanent, so each case needs a new codec. A last test runs a correct
 * sequence on one codec and expects no fault.
 */
#include "entropy/codec_error.h"

#include <gtest/gtest.h>

#include <functional>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "tests/support/reference_coder.h"

namespace zantro {
namespace {

struct MisuseCase {
  const char* name;
  uint32_t size;  // the constructor's buffer size
  // Misuses a codec built with size; true when the call's own result shows the refusal.
  // Empty when the constructor is the misuse.
  std::function<bool(ArithCodec&)> misuse;
  CoderFault message;
};

class ArithCodecMisuseTest : public testing::TestWithParam<MisuseCase> {};

// Every misuse comes back to the caller with its own message. The codec then refuses to
// start any block, and a later misuse does not replace the first message.
TEST_P(ArithCodecMisuseTest, LeavesItsFaultAndStartsNoBlock) {
  const MisuseCase& c = GetParam();
  ArithCodec codec(c.size);
  // An empty function means the constructor has already left the fault, so there is no call result
  // to check.
  if (c.misuse) {
    EXPECT_TRUE(c.misuse(codec));
  }
  EXPECT_STREQ(codec.fault, c.message);

  EXPECT_FALSE(codec.startEncoder());
  EXPECT_FALSE(codec.startDecoder());
  // A well-formed frame of one code byte, so the refusal below can only come from the earlier
  // fault.
  const uint8_t frame[] = {0x01, 0x80};
  uint32_t position = 0;
  EXPECT_FALSE(codec.readBlock(frame, position, sizeof frame));
  EXPECT_EQ(position, 0u);
  // The codec cannot be both encoding and decoding, so at least one of these two stops is a misuse
  // of its own; the message must still be the first one.
  codec.stopDecoder();
  codec.stopEncoder();
  EXPECT_STREQ(codec.fault, c.message);
}

// These two return whether the start worked, so that a case can chain its misuse with && and fail
// if the required mode was never reached.
bool encoding(ArithCodec& codec) { return codec.startEncoder(); }
bool decoding(ArithCodec& codec) { return codec.startDecoder(); }

// A 2048-symbol alphabet writes up to two bytes a symbol: a block of 16 bytes' worth of
// symbols runs into the spare bytes, past what a 16-byte buffer may hold.
bool overflowTheBuffer(ArithCodec& codec) {
  AdaptiveModel model;
  if (model.setSymbolCount(2048) != nullptr || !codec.startEncoder()) return false;
  // The multiplier 5 and increment 1 step through all 2048 residues before repeating, so no symbol
  // becomes cheap to code. The cursor ends at 16 or 17, and the termination adds at least one byte
  // more.
  for (uint32_t s = 7; codec.cursor < codec.codeBuffer + 16; s = s * 5 + 1) {
    encodeOne(codec, s % 2048, model);
  }
  // Zero can serve as the refusal because even an empty block has a code length of 1.
  return codec.stopEncoder() == 0;
}

// Where two rules are broken at once, the expected message fixes which check comes first.
// setBufferWhileDecoding asks for the size the codec already has: the call is refused for the
// mode, even though no new buffer would be needed.
INSTANTIATE_TEST_SUITE_P(
    Misuse, ArithCodecMisuseTest,
    testing::Values(
        MisuseCase{"size15", 15, nullptr, kFaultBufferSize},
        MisuseCase{"sizeAbove2To24", (1u << 24) + 1, nullptr, kFaultBufferSize},
        MisuseCase{"setBufferSize15", 16, [](ArithCodec& c) { return !c.setBuffer(15); },
                   kFaultBufferSize},
        MisuseCase{"setBufferSizeAbove2To24", 16,
                   [](ArithCodec& c) { return !c.setBuffer((1u << 24) + 1); }, kFaultBufferSize},
        // The size is checked before the mode.
        MisuseCase{"sizeBeforeMode", 16,
                   [](ArithCodec& c) { return encoding(c) && !c.setBuffer(15); }, kFaultBufferSize},
        MisuseCase{"setBufferWhileEncoding", 16,
                   [](ArithCodec& c) { return encoding(c) && !c.setBuffer(64); },
                   kFaultBufferInUse},
        MisuseCase{"setBufferWhileDecoding", 16,
                   [](ArithCodec& c) { return decoding(c) && !c.setBuffer(16); },
                   kFaultBufferInUse},
        MisuseCase{"startEncoderTwice", 16,
                   [](ArithCodec& c) { return encoding(c) && !c.startEncoder(); },
                   kFaultStartEncoder},
        MisuseCase{"startEncoderWhileDecoding", 16,
                   [](ArithCodec& c) { return decoding(c) && !c.startEncoder(); },
                   kFaultStartEncoder},
        // The mode is checked before the buffer.
        MisuseCase{"modeBeforeBuffer", 16,
                   [](ArithCodec& c) {
                     const bool started = encoding(c);
                     // Clearing the size after the start breaks both the mode rule and the buffer
                     // rule in the next call.
                     c.bufferSize = 0;
                     return started && !c.startEncoder();
                   },
                   kFaultStartEncoder},
        MisuseCase{"encoderWithoutBuffer", 16,
                   [](ArithCodec& c) {
                     // The field is cleared directly, because the constructor accepts no size
                     // below 16.
                     c.bufferSize = 0;
                     return !c.startEncoder();
                   },
                   kFaultNoBuffer},
        MisuseCase{"decoderWithoutBuffer", 16,
                   [](ArithCodec& c) {
                     c.bufferSize = 0;
                     return !c.startDecoder();
                   },
                   kFaultNoBuffer},
        MisuseCase{"startDecoderTwice", 16,
                   [](ArithCodec& c) { return decoding(c) && !c.startDecoder(); },
                   kFaultStartDecoder},
        MisuseCase{"startDecoderWhileEncoding", 16,
                   [](ArithCodec& c) { return encoding(c) && !c.startDecoder(); },
                   kFaultStartDecoder},
        MisuseCase{"readBlockWhileDecoding", 16,
                   [](ArithCodec& c) {
                     const uint8_t frame[] = {0x01, 0x80};
                     uint32_t position = 0;
                     // readBlock reports the same message as startDecoder, and position must stay
                     // put although the frame itself is valid.
                     return decoding(c) && !c.readBlock(frame, position, 2) && position == 0;
                   },
                   kFaultStartDecoder},
        MisuseCase{"stopEncoderIdle", 16, [](ArithCodec& c) { return c.stopEncoder() == 0; },
                   kFaultStopEncoder},
        MisuseCase{"stopEncoderWhileDecoding", 16,
                   [](ArithCodec& c) { return decoding(c) && c.stopEncoder() == 0; },
                   kFaultStopEncoder},
        MisuseCase{"writeBlockIdle", 16,
                   [](ArithCodec& c) {
                     uint8_t bytes[32] = {};
                     // The returned position equals the one passed in, which is how a caller sees
                     // that no frame was written; the byte there must be untouched as well.
                     return c.writeBlock(bytes, 5) == 5 && bytes[5] == 0;
                   },
                   kFaultStopEncoder},
        MisuseCase{"overflow", 16, overflowTheBuffer, kFaultOverflow},
        MisuseCase{"stopDecoderIdle", 16,
                   [](ArithCodec& c) {
                     c.stopDecoder();
                     // stopDecoder returns nothing, so the unchanged mode is the evidence of the
                     // refusal, here and in the next case.
                     return c.mode == ArithCodec::kIdle;
                   },
                   kFaultStopDecoder},
        MisuseCase{"stopDecoderWhileEncoding", 16,
                   [](ArithCodec& c) {
                     const bool started = encoding(c);
                     c.stopDecoder();
                     return started && c.mode == ArithCodec::kEncoding;
                   },
                   kFaultStopDecoder}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return info.param.name; });

// Correct use leaves no fault, whatever the order of blocks and buffer changes between them.
TEST(ArithCodecMisuseTest, CorrectUseLeavesNoFault) {
  AdaptiveModel model;
  ASSERT_EQ(model.setSymbolCount(5), nullptr);
  ArithCodec codec(16);
  uint8_t bytes[64] = {};
  ASSERT_TRUE(codec.startEncoder());
  encodeOne(codec, 3, model);
  const uint32_t end = codec.writeBlock(bytes, 0);
  // One prefix byte and at least one code byte make the smallest frame two bytes long.
  EXPECT_GT(end, 1u);
  // Allowed here because writeBlock has ended the encoding; during a block the same call would be
  // a fault.
  EXPECT_TRUE(codec.setBuffer(32));
  uint32_t position = 0;
  EXPECT_TRUE(codec.readBlock(bytes, position, end));
  // A block may be stopped without decoding its symbols.
  codec.stopDecoder();
  EXPECT_TRUE(codec.startEncoder());
  // With no symbols coded, low is 0 and the range is wide, so the termination needs a single byte.
  EXPECT_EQ(codec.stopEncoder(), 1u);
  EXPECT_EQ(codec.fault, nullptr);
}

}  // namespace
}  // namespace zantro
