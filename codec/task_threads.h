#pragma once
// Threads for one call: the records of an image are independent, so a pipeline hands groups of
// them to threads that live only for the call. A call starts its threads once and runs each of
// its passes on them in turn; with one thread every pass runs inline on the caller's. Nothing
// here is global.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/call_context.h"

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

// The threads of one call. Group 0 of every pass runs on the caller's thread, group g on the
// g-th started thread; a pass returns once all its groups are done. When the call's host gave
// a runner, no thread is started: each pass's groups are the runner's tasks.
class CallThreads {
 public:
  // Starts wanted - 1 threads beside the caller's (wanted clamped to 1..kMaxCallThreads). When
  // the system refuses one, those already started are stopped again and every pass runs on
  // the caller's thread alone: count() is then 1.
  explicit CallThreads(int32_t wanted);
  ~CallThreads();
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

  // The groups that a pass can run at once.
  int32_t count() const { return count_; }
  // True when the host's runner runs the passes: its tasks may run one after another, so a
  // pass whose groups wait on each other must not be given more than one group.
  bool hostRuns() const { return context_ != nullptr && context_->runner != nullptr; }
  // Runs work.run(g) for every group g in 0..groups-1 at once (groups clamped to
  // 1..count()), and returns when all are done.
  void run(int32_t groups, ThreadGroupWork& work);

 private:
  void serve(int32_t group);
  void stopAll();
  static void runHostTask(void* pass, int32_t group);

  CallContext* const context_;  // the call's, which each thread works under
  std::mutex mutex_;
  std::condition_variable begun_;  // a pass was posted, or the threads are to stop
  std::condition_variable ended_;  // a group of the pass finished
  ThreadGroupWork* work_ = nullptr;
  int32_t groups_ = 0;   // groups of the posted pass
  int32_t pending_ = 0;  // groups of the posted pass still running, the caller's excepted
  uint64_t pass_ = 0;    // passes posted so far
  bool stopping_ = false;
  std::thread threads_[kMaxCallThreads - 1];
  int32_t started_ = 0;
  int32_t count_ = 1;
};

// The tasks 0..tasks-1, in order, split into groups of consecutive tasks as even as can be,
// the earlier groups one task larger when they do not divide evenly.
struct TaskRange {
  int32_t first = 0;
  int32_t count = 0;
};
TaskRange taskGroup(int32_t tasks, int32_t groups, int32_t group);

}  // namespace zantro
