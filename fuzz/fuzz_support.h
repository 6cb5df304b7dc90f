#pragma once
// Shared by the fuzz targets and their replay test. The library returns a status for every
// input, coder faults included, so a target only checks properties and aborts on a broken
// one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/byte_order.h"

namespace zantro::fuzz {

// A broken property is a finding: stop here so the fuzzer saves the input.
inline void check(bool property) {
  if (!property) std::abort();
}


// The targets; each returns 0 and aborts on a finding.
int decompressTarget(const uint8_t* data, size_t size);
int roundTripTarget(const uint8_t* data, size_t size);
int sequenceTarget(const uint8_t* data, size_t size);
int frameTarget(const uint8_t* data, size_t size);
int ppmTarget(const uint8_t* data, size_t size);
int pngTarget(const uint8_t* data, size_t size);
int framedTarget(const uint8_t* data, size_t size);
int pushTarget(const uint8_t* data, size_t size);
int denseTarget(const uint8_t* data, size_t size);

// Gives a framed file the signature and repairs every check it can (the header's, the
// index's, the trailer's, the metadata's, and each strip's from its own decoded pixels), so
// that a target reaches past the checksums into the layout and the strips.
void repairFramedChecks(std::vector<uint8_t>& file);

}  // namespace zantro::fuzz
