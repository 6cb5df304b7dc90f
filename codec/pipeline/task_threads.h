#pragma once
// Threads for one call: the records of an image are independent, so a pipeline hands groups of
// them to threads that live only for the call. Nothing here is global.

#include <cstdint>

namespace zantro {

// The most threads one call starts, the caller's own included.
constexpr int32_t kMaxCallThreads = 16;

// Work split into groups, each run by one thread.
class ThreadGroupWork {
 public:
  virtual void run(int32_t group) = 0;

 protected:
  ~ThreadGroupWork() = default;
};

// Runs work.run(g) for every group g in 0..groups-1 at once, group 0 on the caller's thread,
// and returns when all are done. The groups start together or not at all: when a thread
// cannot be started no group runs and the result is false, so that the caller can do the
// work on its own thread instead. groups is at most kMaxCallThreads.
bool runThreadGroups(int32_t groups, ThreadGroupWork& work);

// The tasks 0..tasks-1, in order, split into groups of consecutive tasks as even as can be,
// the earlier groups one task larger when they do not divide evenly.
struct TaskRange {
  int32_t first = 0;
  int32_t count = 0;
};
TaskRange taskGroup(int32_t tasks, int32_t groups, int32_t group);

}  // namespace zantro
