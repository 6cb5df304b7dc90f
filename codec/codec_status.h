#pragma once

namespace zantro {

// How an image-side step ended. The pipelines turn each failure into their one message.
enum class CodecStatus {
  ok,
  noMemory,     // an allocation failed; everything held has been released
  writeFailed,  // a write did not reach the output file completely
  damaged,      // the compressed input is damaged, truncated or foreign
};

}  // namespace zantro
