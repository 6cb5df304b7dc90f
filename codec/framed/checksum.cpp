/*
 * Computes XXH3-64 in one call or piece by piece, the running form building its xxHash state
 * inside the object's own bytes.
 */
#include "codec/framed/checksum.h"

#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zantro {

// The constructor builds the state in state_, so a larger one would run past the array.
static_assert(sizeof(XXH3_state_t) <= 640, "the running state must fit its room");
static_assert(alignof(XXH3_state_t) <= 64, "the running state must keep its alignment");

uint64_t checksumOf(const void* bytes, size_t size) { return XXH3_64bits(bytes, size); }

RunningChecksum::RunningChecksum() {
  XXH3_state_t* const state = new (state_) XXH3_state_t;
  // xxHash wants this before the first reset of a state it did not allocate itself.
  XXH3_INITSTATE(state);
  XXH3_64bits_reset(state);
}

RunningChecksum::~RunningChecksum() {
  reinterpret_cast<XXH3_state_t*>(state_)->~XXH3_state_t();
}

void RunningChecksum::add(const void* bytes, size_t size) {
  // An empty piece leaves the hash unchanged, so its pointer, perhaps null, is not passed on.
  if (size != 0) XXH3_64bits_update(reinterpret_cast<XXH3_state_t*>(state_), bytes, size);
}

void RunningChecksum::reset() { XXH3_64bits_reset(reinterpret_cast<XXH3_state_t*>(state_)); }

uint64_t RunningChecksum::value() const {
  return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state_));
}

}  // namespace zantro
