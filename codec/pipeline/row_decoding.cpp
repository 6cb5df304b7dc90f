#include "codec/pipeline/row_decoding.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "base/call_memory.h"
#include "codec/format/file_format.h"
#include "codec/transform/plane_stage.h"

namespace zantro {
namespace {

// The three colour records' tasks, then the offsets record's at levels 1 and 2.
constexpr int32_t kOffsetsTask = kPlaneRecords;
// Samples of a decoding group's ring of rows per task: enough rows that a group runs on while
// another is held up, in a few hundred KiB whatever the width.
constexpr int64_t kRingSamples = 1 << 18;
// Progress is handed over a quarter of a ring at a time, so that the threads meet rarely.
constexpr int32_t kSignalsPerRing = 4;
// stopRow_ while the packing runs, and once it stopped for a reason that needs no more rows.
constexpr int32_t kNoRowsNeeded = -1;

// After readValuesInStep failed, the reader whose frame failed: readers load their frames in
// order at the same block boundary, so it is the first one whose block is still empty.
int32_t failedReader(SequenceReader* const* readers, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    if (readers[k]->blockLeft == 0 && readers[k]->remaining > 0) return k;
  }
  return count - 1;
}

// The decoding of one image's rows, its groups run at once by CallThreads.
//
// Concurrency. Each task's reader and failedAt_ entry belong to the one group that decodes
// it. The packing group alone writes the pixels, samples_, lowBitsFailed_ and sinkRefused_,
// and reads the other groups' rings. Under mutex_: handed_ and finished_, written by the group
// of each task, read by the packing; packed_, written by the packing, read by the decoding
// groups; stopRow_, written by the packing when it stops (it is also read without the lock,
// as a hint to stop early). The ring's bound: a decoding group writes row y into its ring only
// while y - packed_ < ringRows_, and the packing reads rows packed_.. of a ring only up to
// handed_, so that no slot is written while it may be read. outcome() is read once run has
// returned, which joins every group.
class RowDecoding final : public ThreadGroupWork {
 public:
  RowDecoding(SequenceReader* readers, LowBitDecoder* lowBits, int32_t width, int32_t height,
              int32_t groups, PixelRows& pixels, const RowBands* bands)
      : lowBits_(lowBits),
        bands_(bands),
        pixels_(pixels),
        width_(width),
        height_(height),
        tasks_(lowBits != nullptr ? kMaxRecordTasks : kPlaneRecords),
        groups_(groups),
        packing_(taskGroup(tasks_, groups, groups - 1)),
        ringRows_(static_cast<int32_t>(std::clamp<int64_t>(
            (kRingSamples + width - 1) / width, kPairRows, std::max(height, kPairRows)))),
        signalRows_(std::max(1, ringRows_ / kSignalsPerRing)),
        stopRow_(height) {
    for (int32_t k = 0; k < kPlaneRecords; ++k) readers_[k] = &readers[k];
    readers_[kOffsetsTask] = lowBits != nullptr ? &lowBits->offsets() : nullptr;
  }

  // Every task's values: a pair of rows for the packing group's own tasks, a ring of rows for
  // the others; false when memory runs out.
  bool allocate() {
    for (int32_t task = 0; task < tasks_; ++task) {
      const int32_t rows = packs(task) ? kPairRows : ringRows_;
      values_[task] = allocateArray<int32_t>(static_cast<size_t>(width_) * static_cast<size_t>(rows));
      if (!values_[task]) return false;
    }
    return samples_.start(width_, height_);
  }

  void run(int32_t group) override {
    if (group == groups_ - 1) {
      pack();
    } else {
      produce(taskGroup(tasks_, groups_, group));
    }
  }

  // The outcome, once every group has returned.
  CodecStatus outcome(CoderFault& fault) const {
    fault = nullptr;
    // Every row before the refused band, or the row whose low bits failed, was read in full;
    // what the decoding groups met past it came later.
    if (sinkRefused_) return CodecStatus::stopped;
    if (lowBitsFailed_) return CodecStatus::damaged;
    int32_t first = -1;
    for (int32_t task = 0; task < tasks_; ++task) {
      if (failedAt_[task] >= 0 && (first < 0 || failedAt_[task] < failedAt_[first])) first = task;
    }
    if (first < 0) return CodecStatus::ok;
    fault = readers_[first]->fault;
    return fault != nullptr ? CodecStatus::coderError : CodecStatus::damaged;
  }

 private:
  bool packs(int32_t task) const {
    return task >= packing_.first && task < packing_.first + packing_.count;
  }

  // Where task's values of row y lie: in the packing's pair (pairs begin at even rows), or in
  // the task's ring.
  int32_t* rowOf(int32_t task, int32_t y) const {
    const int32_t slot = packs(task) ? y % kPairRows : y % ringRows_;
    return values_[task].get() + static_cast<size_t>(slot) * static_cast<size_t>(width_);
  }

  // Reads rows y..y + count - 1 of the tasks of range in step (rows of one task lie back to
  // back); on a failure records which task failed at which value.
  bool readRows(const TaskRange& range, int32_t y, int32_t count) {
    SequenceReader* readers[kMaxRecordTasks] = {};
    int32_t* outs[kMaxRecordTasks] = {};
    const int32_t tasks = std::min(range.count, kMaxRecordTasks - range.first);
    for (int32_t k = 0; k < tasks; ++k) {
      readers[k] = readers_[range.first + k];
      outs[k] = rowOf(range.first + k, y);
    }
    if (readValuesInStep(readers, outs, tasks, count * width_)) return true;
    const int32_t k = failedReader(readers, tasks);
    failedAt_[range.first + k] = int64_t{readers[k]->count} - readers[k]->remaining;
    return false;
  }

  // The row of the value where task failed.
  int32_t failedRow(const TaskRange& range) const {
    int64_t at = INT64_MAX;
    for (int32_t task = range.first; task < range.first + range.count; ++task) {
      if (failedAt_[task] >= 0) at = std::min(at, failedAt_[task]);
    }
    return static_cast<int32_t>(at / width_);
  }

  // A group that only decodes, a row at a time. Once the packing has stopped at a row, it reads
  // on to that row only (its ring no longer read), so that every failure that one thread could
  // meet first is found.
  void produce(const TaskRange& range) {
    int32_t packed = 0;
    int32_t y = 0;
    while (y < height_) {
      const int32_t stop = stopRow_.load(std::memory_order_acquire);
      if (stop < height_) {
        if (y > stop || !readRows(range, y, 1)) break;
        ++y;
        continue;
      }
      if (y - packed >= ringRows_) {
        packed = waitForRoom(range, y);
        continue;  // the row is decided again: the packing may have stopped meanwhile
      }
      if (!readRows(range, y, 1)) break;
      ++y;
      if (y % signalRows_ == 0) publish(range, y);
    }
    finishProducing(range, y);
  }

  // The group that packs: it reads its own tasks' pair of rows, waits for the other groups to
  // hand the pair over, rebuilds and packs it into the pixels, and hands it on.
  void pack() {
    const bool alone = packing_.count == tasks_;
    int32_t ready = alone ? height_ : 0;  // rows that every other group has handed over
    for (int32_t y = 0; y < height_; y += kPairRows) {
      const int32_t count = std::min(kPairRows, height_ - y);
      if (packing_.count > 0 && !readRows(packing_, y, count)) return stop(failedRow(packing_));
      if (y + count > ready) {
        int32_t stalled = height_;
        ready = waitForRows(y, y + count, stalled);
        if (y + count > ready) return stop(stalled);
      }
      const ResidualRow first{{rowOf(0, y), rowOf(1, y), rowOf(2, y)}};
      if (count == kPairRows) {
        const ResidualRow second{{rowOf(0, y + 1), rowOf(1, y + 1), rowOf(2, y + 1)}};
        samples_.nextTwo(first, &second, pixels_.rows[y], pixels_.rows[y + 1]);
      } else {
        samples_.nextTwo(first, nullptr, pixels_.rows[y], nullptr);
      }
      for (int32_t row = y; row < y + count; ++row) {
        if (lowBits_ != nullptr &&
            lowBits_->addRow(rowOf(kOffsetsTask, row), pixels_.rows[row]) != CodecStatus::ok) {
          lowBitsFailed_ = true;
          return stop(kNoRowsNeeded);
        }
        if (bands_ != nullptr && ((row + 1) % bands_->rows == 0 || row + 1 == height_) &&
            !handRows(*bands_, pixels_, row - row % bands_->rows, row + 1)) {
          sinkRefused_ = true;
          return stop(kNoRowsNeeded);
        }
      }
      if (!alone && (y + count) / signalRows_ != y / signalRows_) setPacked(y + count);
      // A classic file's colours are final here only at level 0; at levels 1 and 2 a last pass
      // follows, which the rows done leave out until it is over.
      if (lowBits_ == nullptr) reportRowsDone(y + count, false);
      if (callStopped()) {
        sinkRefused_ = true;
        return stop(kNoRowsNeeded);
      }
    }
  }

  void publish(const TaskRange& range, int32_t rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int32_t task = range.first; task < range.first + range.count; ++task) {
        handed_[task] = rows;
      }
    }
    changed_.notify_all();
  }

  // A decoding group is done: the rows it handed over, and that it will give no more.
  void finishProducing(const TaskRange& range, int32_t rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int32_t task = range.first; task < range.first + range.count; ++task) {
        handed_[task] = rows;
        finished_[task] = true;
      }
    }
    changed_.notify_all();
  }

  // Hands over the rows before y, then waits until the packing frees a slot or stops; the
  // rows packed.
  int32_t waitForRoom(const TaskRange& range, int32_t y) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (int32_t task = range.first; task < range.first + range.count; ++task) handed_[task] = y;
    changed_.notify_all();
    changed_.wait(lock, [&] {
      return y - packed_ < ringRows_ || stopRow_.load(std::memory_order_relaxed) < height_;
    });
    return packed_;
  }

  // Records that the rows before y are packed, then waits until every other group has handed
  // over the rows before need, or one has stopped short of them: the rows that all of them
  // have handed over, and in stalled the first row where one of them failed.
  int32_t waitForRows(int32_t y, int32_t need, int32_t& stalled) {
    std::unique_lock<std::mutex> lock(mutex_);
    packed_ = y;
    changed_.notify_all();
    int32_t ready = 0;
    changed_.wait(lock, [&] {
      ready = height_;
      for (int32_t task = 0; task < tasks_; ++task) {
        if (packs(task)) continue;
        ready = std::min(ready, handed_[task]);
        if (finished_[task] && handed_[task] < need) stalled = std::min(stalled, handed_[task]);
      }
      return ready >= need || stalled < height_;
    });
    return ready;
  }

  void setPacked(int32_t rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      packed_ = rows;
    }
    changed_.notify_all();
  }

  // Stops the packing; the decoding groups read on to row y (none past a failure, none at all
  // for kNoRowsNeeded).
  void stop(int32_t y) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopRow_.store(std::min(y, height_ - 1), std::memory_order_release);
    }
    changed_.notify_all();
  }

  LowBitDecoder* const lowBits_;
  const RowBands* const bands_;
  PixelRows& pixels_;
  const int32_t width_;
  const int32_t height_;
  const int32_t tasks_;
  const int32_t groups_;
  const TaskRange packing_;  // the tasks that the packing group decodes itself
  const int32_t ringRows_;
  const int32_t signalRows_;
  SequenceReader* readers_[kMaxRecordTasks] = {};
  BlockArray<int32_t> values_[kMaxRecordTasks];
  SampleRows samples_;
  int64_t failedAt_[kMaxRecordTasks] = {-1, -1, -1, -1};  // the value whose frame failed
  bool lowBitsFailed_ = false;
  bool sinkRefused_ = false;  // by the row sink, or by the host's progress

  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t handed_[kMaxRecordTasks] = {};  // rows of each task in its ring
  bool finished_[kMaxRecordTasks] = {};
  int32_t packed_ = 0;
  std::atomic<int32_t> stopRow_;  // height_ while packing, then the last row still to be read
};

}  // namespace

bool handRows(const RowBands& bands, const PixelRows& pixels, int32_t first, int32_t end) {
  for (int32_t y = first; y < end; y += bands.rows) {
    const int32_t count = std::min(bands.rows, end - y);
    if (!bands.sink->take(bands.sink->user, pixels.rows[y], bands.stride, y, count)) {
      return false;
    }
  }
  return true;
}

CodecStatus decodeRows(SequenceReader* readers, LowBitDecoder* lowBits, int32_t width,
                       int32_t height, CallThreads& threads, PixelRows& pixels,
                       const RowBands* bands, CoderFault& fault) {
  fault = nullptr;
  const int32_t tasks = lowBits != nullptr ? kMaxRecordTasks : kPlaneRecords;
  // One group per task, and one more for the packing when a thread is left for it.
  // The groups hand rows to each other as they go, so they must all run at once: a host's
  // runner may run its tasks one after another, and then the rows are decoded on one.
  const int32_t groups = threads.hostRuns() ? 1 : std::min(threads.count(), tasks + 1);
  BlockObject<RowDecoding> work = allocateObject<RowDecoding>(readers, lowBits, width, height, groups, pixels, bands);
  if (!work || !work->allocate()) return CodecStatus::noMemory;
  threads.run(groups, *work);
  return work->outcome(fault);
}

}  // namespace zantro
