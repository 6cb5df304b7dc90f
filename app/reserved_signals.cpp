#include "app/reserved_signals.h"

#include <cstdint>

#ifdef __linux__
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zantro::app {

#ifdef __linux__
namespace {

// The kernel's form of an action. The handler comes first on every architecture; what
// follows (flags, the return trampoline where there is one, the mask) is copied whole from
// the model, so its layout never matters here.
struct KernelAction {
  void (*handler)(int) = SIG_DFL;
  unsigned long rest[7] = {};
};
// The kernel's signal set, in bytes: one bit per signal from 1 to NSIG - 1.
constexpr unsigned long kKernelSetBytes = (NSIG - 1) / 8;
static_assert(kKernelSetBytes <= sizeof(uint64_t), "a signal set wider than 64 bits");

// The reserved signals caught, bit signal - 1 each, for the handler: set before any of them
// is caught.
volatile uint64_t gCaught = 0;

long kernelAction(int signal, const KernelAction* action, KernelAction* previous) {
  return syscall(SYS_rt_sigaction, signal, action, previous, kKernelSetBytes);
}

uint64_t bitOf(int signal) { return uint64_t{1} << (signal - 1); }

}  // namespace

void catchReservedSignals(int model) {
  KernelAction action;
  if (gCaught != 0 || kernelAction(model, nullptr, &action) != 0) return;
  uint64_t caught = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction ordinary {};
    if (sigaction(signal, nullptr, &ordinary) == 0 || errno != EINVAL) continue;
    // The C library's own handler, where it set one, stays.
    KernelAction previous;
    if (kernelAction(signal, nullptr, &previous) != 0 || previous.handler != SIG_DFL) continue;
    caught |= bitOf(signal);
  }
  gCaught = caught;
  for (int signal = 1; signal < NSIG; ++signal) {
    if ((caught & bitOf(signal)) != 0) static_cast<void>(kernelAction(signal, &action, nullptr));
  }
}

bool resendReservedSignal(int signal) {
  if (signal < 1 || signal >= NSIG || (gCaught & bitOf(signal)) == 0) return false;
  const KernelAction byDefault;
  static_cast<void>(kernelAction(signal, &byDefault, nullptr));
  static_cast<void>(syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signal));
  return true;
}

uint64_t holdReservedSignals() {
  const uint64_t hold = gCaught;
  uint64_t previous = 0;
  if (hold == 0 || syscall(SYS_rt_sigprocmask, SIG_BLOCK, &hold, &previous, kKernelSetBytes) != 0) {
    return 0;
  }
  return hold & ~previous;
}

void releaseReservedSignals(uint64_t held) {
  if (held != 0) {
    static_cast<void>(syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &held, nullptr, kKernelSetBytes));
  }
}

#else

// Elsewhere sigaction reaches every signal.
void catchReservedSignals(int) {}
bool resendReservedSignal(int) { return false; }
uint64_t holdReservedSignals() { return 0; }
void releaseReservedSignals(uint64_t) {}

#endif

}  // namespace zantro::app
