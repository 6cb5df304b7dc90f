#include "entropy/codec_error.h"

#include <gtest/gtest.h>

#include <string>

#include "entropy/adaptive_model.h"
#include "entropy/arith_codec.h"
#include "tests/entropy/codec_error_matcher.h"

namespace zantro {
namespace {

struct CodecAbort {
  std::string message;
};

void throwAbort(const char* message) { throw CodecAbort{message}; }
void returnAnyway(const char*) {}

class CodecErrorHandlerTest : public testing::Test {
 protected:
  void TearDown() override { setCodecErrorHandler(nullptr); }
};

// What a fuzz build relies on: control comes back, and nothing half-built is left behind.
TEST_F(CodecErrorHandlerTest, ThrowingHandlerGivesControlBack) {
  setCodecErrorHandler(&throwAbort);
  try {
    ArithCodec codec(15, nullptr);
    FAIL() << "constructed";
  } catch (const CodecAbort& abort) {
    EXPECT_EQ(abort.message, "invalid codec buffer size");
  }

  AdaptiveModel model;
  model.setSymbolCount(40);
  EXPECT_THROW(model.setSymbolCount(2049), CodecAbort);
  EXPECT_EQ(model.symbolCount, 40u);
  model.setSymbolCount(3);
  EXPECT_EQ(model.symbolCount, 3u);

  ArithCodec codec(16, nullptr);
  codec.startEncoder();
  EXPECT_THROW(codec.startEncoder(), CodecAbort);
}

TEST_F(CodecErrorHandlerTest, ReturningHandlerStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        setCodecErrorHandler(&returnAnyway);
        codecError("invalid to stop decoder");
      },
      testing::ExitedWithCode(1), test::codecErrorText("invalid to stop decoder"));
}

TEST_F(CodecErrorHandlerTest, NullRestoresTheExit) {
  EXPECT_EXIT(
      {
        setCodecErrorHandler(&throwAbort);
        setCodecErrorHandler(nullptr);
        codecError("cannot start encoder");
      },
      testing::ExitedWithCode(1), test::codecErrorText("cannot start encoder"));
}

}  // namespace
}  // namespace zantro
