#include "codec/framed/strip_threads.h"

#include <algorithm>
#include <atomic>

#include "codec/task_threads.h"

namespace zantro {
namespace {

class TakeNext final : public ThreadGroupWork {
 public:
  TakeNext(int32_t strips, int32_t innerThreads, int32_t tailFirst, int32_t tailThreads,
           StripJob& job)
      : strips_(strips), inner_(innerThreads), tailFirst_(tailFirst), tail_(tailThreads),
        job_(job) {}
  void run(int32_t) override {
    for (int32_t strip = next_++; strip < strips_; strip = next_++) {
      job_.run(strip, strip >= tailFirst_ ? tail_ : inner_);
    }
  }

 private:
  const int32_t strips_;
  const int32_t inner_;
  const int32_t tailFirst_;
  const int32_t tail_;
  StripJob& job_;
  std::atomic<int32_t> next_{0};
};

}  // namespace

void runStrips(int32_t strips, int32_t threads, StripJob& job) {
  if (strips <= 0) return;
  const int32_t groups = std::max(1, std::min({threads, strips, kMaxCallThreads}));
  const int32_t inner = std::max(1, threads / groups);
  // The strips of a last, partial round start as the full rounds end, when the other threads
  // fall idle: they share those threads for their records rather than leave them waiting.
  const int32_t tail = groups < strips ? strips % groups : 0;
  const int32_t tailFirst = tail > 0 ? strips - tail : strips;
  const int32_t tailThreads = tail > 0 ? std::max(1, threads / tail) : 1;
  TakeNext work(strips, groups < strips ? 1 : inner, tailFirst, tailThreads, job);
  if (groups == 1) {
    work.run(0);
    return;
  }
  // When the system refuses a thread the pass runs on the caller's alone, which takes every
  // strip in turn.
  CallThreads pool(groups);
  pool.run(pool.count(), work);
}

}  // namespace zantro
