/*
 * Flushes standard output first, so buffered report text comes out before the error pieces, then
 * exits with status 1.
 */
#include "app/coder_error.h"

#include <cstdio>
#include <cstdlib>

namespace zantro::app {

void endOnCoderError(const char* message) {
  std::fflush(stdout);
  std::fputs("\n\n -> Arithmetic coding error: ", stderr);
  std::fputs(message, stderr);
  std::fputs("\n Execution terminated!\n", stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace zantro::app
