#pragma once
// Where the library's output goes when no buffer of the caller's takes it whole: decoded rows
// (RowSink) and an encoded file's bytes (ByteSink), each handed on in order, valid only during
// the call; a sink that returns false stops the work.

#include <cstddef>
#include <cstdint>

namespace zantro {

// Rows first..first + count - 1 of the image, stride bytes apart from rgb, in order from the
// top.
struct RowSink {
  bool (*take)(void* user, const uint8_t* rgb, size_t stride, int32_t first,
               int32_t count) = nullptr;
  void* user = nullptr;
};
// A sink takes rows in bands of about this many bytes, from every decoder: small enough that
// a band the decoder has just written is still in cache when the sink reads it.
constexpr size_t kSinkBandBytes = size_t{1} << 18;

// The next size bytes of a file, in order.
struct ByteSink {
  bool (*put)(void* user, const uint8_t* bytes, size_t size) = nullptr;
  void* user = nullptr;
  // When not null, room for the next size bytes of the file in memory, which the writer
  // fills itself (null when there is no memory for them): a sink in memory so takes a run of
  // strips in one piece, copied in on all the run's threads.
  uint8_t* (*claim)(void* user, size_t size) = nullptr;
};

}  // namespace zantro
