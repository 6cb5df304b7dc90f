#pragma once
// The entropy coder's refusal, as the command reports it: its own three-piece message on
// standard error, then status 1 at once, with no time line.

namespace zantro::app {

[[noreturn]] void endOnCoderError(const char* message);

}  // namespace zantro::app
