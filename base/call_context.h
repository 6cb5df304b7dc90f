#pragma once
// What the host gave one call: where its memory comes from, who runs its parallel tasks, and
// whom it tells of its progress (and who may stop it). The API's entry sets the context for
// the calling thread for the length of the call (CallScope), and every thread that works for
// the call takes it on for the length of its work, so that the layers below reach it without
// each signature carrying it. It lives on the entry's stack: nothing is shared between calls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zantro {

using HostAlloc = void* (*)(void* opaque, size_t size);
using HostFree = void (*)(void* opaque, void* block);
using HostTask = void (*)(void* taskOpaque, int32_t task);
using HostRunner = int (*)(void* runnerOpaque, HostTask run, void* taskOpaque, int32_t tasks);
using HostProgress = int (*)(void* user, int32_t rowsDone, int32_t rowsTotal);

struct CallContext {
  HostAlloc alloc = nullptr;  // null: the C library's malloc and free
  HostFree release = nullptr;
  void* allocOpaque = nullptr;
  HostRunner runner = nullptr;  // null: the call's own threads
  void* runnerOpaque = nullptr;
  HostProgress progress = nullptr;
  void* progressUser = nullptr;

  // Progress: rows of the image done so far, and the height it reports against.
  int32_t rowsTotal = 0;
  int32_t rowsStep = 1;  // rows of about 1 MiB of pixels: the host hears once per step
  std::atomic<int32_t> rowsDone{0};
  // Set once the host's progress asked to stop; every worker then winds down.
  std::atomic<bool> stop{false};
  // Set while a framed file's strips are reported whole: the strips' own classic coding
  // then reports nothing.
  bool stripsReport = false;
  // The last rows handed to the host: calls are made one at a time, never backwards.
  std::mutex progressMutex;
  int32_t rowsTold = -1;
};

inline thread_local CallContext* currentCallContext = nullptr;

inline CallContext* callContext() { return currentCallContext; }

// Makes context the calling thread's until the scope ends, then restores the one before (a
// host's callback may itself call the library).
class CallScope {
 public:
  explicit CallScope(CallContext* context) : previous_(currentCallContext) {
    currentCallContext = context;
  }
  ~CallScope() { currentCallContext = previous_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CallContext* previous_;
};

// True once the host asked the call to stop.
inline bool callStopped() {
  const CallContext* const context = currentCallContext;
  return context != nullptr && context->stop.load(std::memory_order_relaxed);
}

// Hands rows done to the host when they have gone a step past what it was last told, or
// reached the end; a nonzero answer stops the call.
// Hands rows to the host, with its mutex held.
inline void tellRowsLocked(CallContext& context, int32_t rows) {
  if (context.stop.load(std::memory_order_relaxed) || rows <= context.rowsTold) return;
  if (rows < context.rowsTotal && context.rowsTold >= 0 &&
      rows - context.rowsTold < context.rowsStep) {
    return;
  }
  context.rowsTold = rows;
  if (context.progress(context.progressUser, rows, context.rowsTotal) != 0) {
    context.stop.store(true, std::memory_order_relaxed);
  }
}

inline void tellRows(CallContext& context, int32_t rows) {
  std::lock_guard<std::mutex> lock(context.progressMutex);
  tellRowsLocked(context, rows);
}

// Rows of the image done so far, from the one worker that follows them. fromStrip: the report
// comes from a framed file's strips, not from a classic file's coding inside one.
inline void reportRowsDone(int32_t rows, bool fromStrip) {
  CallContext* const context = currentCallContext;
  if (context == nullptr || context->progress == nullptr || context->stripsReport != fromStrip) {
    return;
  }
  tellRows(*context, rows);
}

// rows more rows of the image done, from any of the workers (a strip each).
inline void reportRowsAdded(int32_t rows, bool fromStrip) {
  CallContext* const context = currentCallContext;
  if (context == nullptr || context->progress == nullptr || context->stripsReport != fromStrip) {
    return;
  }
  // The sum is taken under the mutex, so that two strips done at once are told in the order
  // of their sums and neither is lost.
  std::lock_guard<std::mutex> lock(context->progressMutex);
  tellRowsLocked(*context, context->rowsDone.fetch_add(rows) + rows);
}

}  // namespace zantro
