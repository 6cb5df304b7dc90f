#pragma once
// Strips are independent: a call codes or decodes a run of them on up to its threads, each
// thread taking the next strip not yet taken. Every strip's result lands in its own place,
// so the outcome does not depend on which thread took which strip.

#include <cstdint>

namespace zantro {

class StripJob {
 public:
  // Codes or decodes the strip'th strip of the run, with innerThreads threads of its own.
  virtual void run(int32_t strip, int32_t innerThreads) = 0;

 protected:
  ~StripJob() = default;
};

// Runs job for strips 0..strips-1. When there are fewer strips than threads, each strip gets
// the rest for its own records, and so do the strips of a last round that fills fewer than
// all threads. Falls back to the caller's thread when the system refuses one.
void runStrips(int32_t strips, int32_t threads, StripJob& job);

}  // namespace zantro
