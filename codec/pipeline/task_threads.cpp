#include "codec/pipeline/task_threads.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace zantro {
namespace {

// Holds the started threads until every one has started, then lets all go, or none.
class StartGate {
 public:
  // True when the groups may run.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return state_ != State::closed; });
    return state_ == State::open;
  }
  void settle(bool open) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = open ? State::open : State::refused;
    }
    ready_.notify_all();
  }

 private:
  enum class State { closed, open, refused };
  std::mutex mutex_;
  std::condition_variable ready_;
  State state_ = State::closed;
};

}  // namespace

bool runThreadGroups(int32_t groups, ThreadGroupWork& work) {
  if (groups <= 1) {
    work.run(0);
    return true;
  }
  if (groups > kMaxCallThreads) groups = kMaxCallThreads;
  StartGate gate;
  std::thread threads[kMaxCallThreads - 1];
  int32_t started = 0;
  bool allStarted = true;
  for (int32_t group = 1; group < groups; ++group) {
    // The one place where the library meets an exception: a thread the system refuses (or
    // whose state cannot be allocated) becomes a false result, never an escape.
    try {
      threads[started] = std::thread([&gate, &work, group] {
        if (gate.wait()) work.run(group);
      });
      ++started;
    } catch (const std::exception&) {
      allStarted = false;
      break;
    }
  }
  gate.settle(allStarted);
  if (allStarted) work.run(0);
  for (int32_t k = 0; k < started; ++k) threads[k].join();
  return allStarted;
}

TaskRange taskGroup(int32_t tasks, int32_t groups, int32_t group) {
  const int32_t base = tasks / groups;
  const int32_t larger = tasks % groups;
  TaskRange range;
  range.first = group * base + (group < larger ? group : larger);
  range.count = base + (group < larger ? 1 : 0);
  return range;
}

}  // namespace zantro
