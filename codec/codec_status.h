#pragma once

#include "entropy/sequence_coder.h"

namespace zantro {

// How an image-side step ended. The library turns each into its public status.
enum class CodecStatus {
  ok,
  noMemory,    // an allocation failed; everything held has been released
  damaged,     // the compressed input is damaged, truncated or foreign
  coderError,  // the entropy coder met a fault; its message travels beside the status
  stopped,     // the caller's row sink refused a band of rows, or its progress said stop
  checksum,    // a framed file's check does not match what it covers
  newerVersion,  // a framed file of a major version this library does not know
  outputFull,    // the caller's output buffer cannot hold the file
};

// A sequence call's status on the image side: misuse of a writer counts as a coder fault.
inline CodecStatus codecStatusOf(SequenceStatus status) {
  switch (status) {
    case SequenceStatus::ok:
      return CodecStatus::ok;
    case SequenceStatus::noMemory:
      return CodecStatus::noMemory;
    case SequenceStatus::damaged:
      return CodecStatus::damaged;
    case SequenceStatus::coderError:
      break;
  }
  return CodecStatus::coderError;
}

}  // namespace zantro
