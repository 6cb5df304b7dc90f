#pragma once
// Shared by the fuzz targets and their replay test. The coder's fatal error ends the
// process in the product; here it throws instead, so that a target gets control back and
// the fuzzer can go on. Product code holds everything in owners, so nothing leaks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "entropy/codec_error.h"

namespace zantro::fuzz {

struct CodecAbort {};

inline void throwOnCodecError(const char*) { throw CodecAbort{}; }

inline void routeCodecErrors() { setCodecErrorHandler(&throwOnCodecError); }

// A broken property is a finding: stop here so the fuzzer saves the input.
inline void check(bool property) {
  if (!property) std::abort();
}

// The targets; each returns 0 and aborts on a finding.
int decompressTarget(const uint8_t* data, size_t size);
int roundTripTarget(const uint8_t* data, size_t size);
int sequenceTarget(const uint8_t* data, size_t size);
int frameTarget(const uint8_t* data, size_t size);

}  // namespace zantro::fuzz
