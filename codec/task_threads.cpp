#include "codec/task_threads.h"

#include <algorithm>
#include <exception>

namespace zantro {

namespace {

// A pass handed to the host's runner: each task works under the call's context.
struct HostPass {
  ThreadGroupWork* work;
  CallContext* context;
};

}  // namespace

void CallThreads::runHostTask(void* pass, int32_t group) {
  const HostPass& posted = *static_cast<const HostPass*>(pass);
  CallScope scope(posted.context);
  posted.work->run(group);
}

CallThreads::CallThreads(int32_t wanted) : context_(callContext()) {
  wanted = std::clamp(wanted, 1, kMaxCallThreads);
  if (hostRuns()) {
    count_ = wanted;
    return;
  }
  for (int32_t group = 1; group < wanted; ++group) {
    // The one place where the library meets an exception: a thread the system refuses (or
    // whose state cannot be allocated) leaves the call on the caller's thread, never an escape.
    try {
      threads_[started_] = std::thread([this, group] { serve(group); });
      ++started_;
    } catch (const std::exception&) {
      stopAll();
      return;
    }
  }
  count_ = wanted;
}

CallThreads::~CallThreads() { stopAll(); }

void CallThreads::stopAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  begun_.notify_all();
  for (int32_t k = 0; k < started_; ++k) threads_[k].join();
  started_ = 0;
  count_ = 1;
}

void CallThreads::serve(int32_t group) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    begun_.wait(lock, [&] { return stopping_ || pass_ != seen; });
    if (stopping_) return;
    seen = pass_;
    if (group >= groups_) continue;
    ThreadGroupWork* const work = work_;
    lock.unlock();
    {
      CallScope scope(context_);
      work->run(group);
    }
    lock.lock();
    if (--pending_ == 0) ended_.notify_one();
  }
}

void CallThreads::run(int32_t groups, ThreadGroupWork& work) {
  groups = std::clamp(groups, 1, count_);
  if (groups == 1) {
    work.run(0);
    return;
  }
  if (hostRuns()) {
    // A runner that cannot take the tasks leaves them to the caller's thread, in order.
    HostPass pass{&work, context_};
    if (context_->runner(context_->runnerOpaque, runHostTask, &pass, groups) != 0) {
      for (int32_t group = 0; group < groups; ++group) work.run(group);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    groups_ = groups;
    pending_ = groups - 1;
    ++pass_;
  }
  begun_.notify_all();
  work.run(0);
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return pending_ == 0; });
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
