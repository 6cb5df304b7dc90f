#pragma once
// Loops that gain much from an instruction the baseline x86-64 set lacks are built
// more than once on x86-64, and the loader picks the clone the processor can run; elsewhere,
// and in a build with ZANTRO_NO_CLONES, they are built once, plainly.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(ZANTRO_NO_CLONES)
// For loops that count the bits of a word per pixel: without the bit-count instruction a
// count takes a dozen steps.
#define ZANTRO_WITH_BIT_COUNT_CLONE __attribute__((target_clones("popcnt", "default")))
// For loops over interleaved pixel bytes, which vectorise only with byte shuffles.
#define ZANTRO_WITH_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
// For the encoder's loop, whose dependent chain counts the leading zeros of the range once a
// symbol: one step with the instruction, several without.
#define ZANTRO_WITH_LEADING_ZERO_CLONE __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZANTRO_WITH_BIT_COUNT_CLONE
#define ZANTRO_WITH_VECTOR_CLONES
#define ZANTRO_WITH_LEADING_ZERO_CLONE
#endif
