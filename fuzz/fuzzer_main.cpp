// libFuzzer entry point shared by every target binary: runs the target this binary was built
// for (ZANTRO_FUZZ_ENTRY).
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zantro::fuzz::ZANTRO_FUZZ_ENTRY(data, size);
}
