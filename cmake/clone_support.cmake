# Processor clones (base/cpu_clones.h) need the loader's indirect functions, which GCC has on
# Linux alone: MinGW-w64 and macOS refuse a call to a cloned function. Where a cloned function
# and a call to it do not compile, ZANTRO_NO_CLONES is set, and every loop is built once,
# plainly; the files are the same bytes either way.
include(CheckCSourceCompiles)
check_c_source_compiles([[
__attribute__((target_clones("popcnt", "default"))) int bits(unsigned word) {
  return __builtin_popcount(word);
}
int main(void) { return bits(1u) - 1; }
]] ZANTRO_HAS_TARGET_CLONES)
if(NOT ZANTRO_HAS_TARGET_CLONES AND NOT ZANTRO_NO_CLONES)
  message(STATUS "This toolchain cannot call processor clones: every loop is built once "
    "(ZANTRO_NO_CLONES)")
  set(ZANTRO_NO_CLONES ON CACHE BOOL
    "Build each loop once, without processor clones or their dispatch" FORCE)
endif()
