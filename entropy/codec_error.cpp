#include "entropy/codec_error.h"

#include <cstdio>
#include <cstdlib>

namespace zantro {

namespace {

CodecErrorHandler gCodecErrorHandler = nullptr;

}  // namespace

void setCodecErrorHandler(CodecErrorHandler handler) { gCodecErrorHandler = handler; }

// Kept out of line so that the coder's hot paths carry only a call on their rare branches.
[[gnu::noinline, gnu::cold]] void codecError(const char* message) {
  std::fputs("\n\n -> Arithmetic coding error: ", stderr);
  std::fputs(message, stderr);
  std::fputs("\n Execution terminated!\n", stderr);
  std::fflush(stderr);
  if (gCodecErrorHandler != nullptr) gCodecErrorHandler(message);
  std::exit(1);
}

}  // namespace zantro
