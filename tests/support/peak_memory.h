#pragma once
// The process's peak resident memory in KiB so far, for tests that bound what an input may
// make the library allocate.

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace zantro::testing_support {

// Under AddressSanitizer the peak also holds the freed blocks it keeps in quarantine, tens of
// megabytes after many small decodes, so a bound on the library's own need is checked only
// without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakIsTheProcesssOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakIsTheProcesssOwn = false;
#else
inline constexpr bool kPeakIsTheProcesssOwn = true;
#endif
#else
inline constexpr bool kPeakIsTheProcesssOwn = true;
#endif

inline long peakResidentKiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

}  // namespace zantro::testing_support
