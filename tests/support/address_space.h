#pragma once
// Whether a test can run a child under a small address-space limit (RLIMIT_AS): the address
// and thread sanitizers reserve terabytes of shadow memory at start-up, so under them no
// limit that makes a large allocation fail leaves the child room to start.

namespace zantro_test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kAddressSpaceLimitWorks = false;
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif

// Small enough that no image of 16384 x 16384 pixels fits, large enough to start in.
inline constexpr unsigned long kSmallAddressSpaceBytes = 256ul << 20;

}  // namespace zantro_test_support
