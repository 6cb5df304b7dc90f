#pragma once
// Signals that the C library keeps for its own threads' use (on Linux, those below SIGRTMIN
// that follow the ordinary ones): sigaction and sigprocmask refuse them, yet one that
// another process sends ends the process by default. They are caught through the system
// call itself, with the action of a signal caught the ordinary way.

#include <cstdint>

namespace zantro::app {

// Gives every reserved signal whose action is still the default one the action that signal
// model has now (set through sigaction), so that its handler runs for them too. A reserved
// signal that was started ignored stays ignored.
void catchReservedSignals(int model);

// From that handler: when signal is a reserved one caught so, puts its default action back
// and sends it again, to end the process once the handler returns; true then. False for any
// other signal.
bool resendReservedSignal(int signal);

// Holds back the caught reserved signals, as sigprocmask holds back the others; returns what
// releaseReservedSignals puts back.
uint64_t holdReservedSignals();
void releaseReservedSignals(uint64_t held);

}  // namespace zantro::app
