#pragma once
// What a test cannot check when a cross build's tests run under qemu-user
// (ZANTRO_TESTS_UNDER_QEMU, set by tests/CMakeLists.txt):
// - address-space limits: qemu keeps a guest's RLIMIT_AS to itself, since it would bind the
//   emulator too, so no allocation fails under one;
// - the address of a fault in a mapped file on s390x: qemu 7.2 hands the signal handler a
//   mangled si_addr there, so a handler cannot tell its own mapping's faults.

#ifndef ZANTRO_TESTS_UNDER_QEMU
#define ZANTRO_TESTS_UNDER_QEMU 0
#endif

namespace zantro_test_support {

inline constexpr bool kUnderQemu = ZANTRO_TESTS_UNDER_QEMU != 0;
#if defined(__s390x__)
inline constexpr bool kFaultAddressesWork = !kUnderQemu;
#else
inline constexpr bool kFaultAddressesWork = true;
#endif

}  // namespace zantro_test_support
