#include "codec/pipeline/decompress_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "codec/format/file_format.h"
#include "codec/transform/plane_stage.h"
#include "codec/pipeline/task_threads.h"

namespace zantro {
namespace {

// The three colour records' tasks, then the offsets record's at levels 1 and 2.
constexpr int32_t kOffsetsTask = kPlaneRecords;
constexpr int32_t kMaxTasks = kPlaneRecords + 1;
// Samples of a plane's ring of rows: enough rows that a task runs on while another is held
// up, in a few hundred KiB whatever the width.
constexpr int64_t kRingSamples = 1 << 18;
// Progress is handed over a quarter of a ring at a time, so that the threads meet rarely.
constexpr int32_t kSignalsPerRing = 4;

// After readValuesInStep failed, the reader whose frame failed: readers load their frames in
// order at the same block boundary, so it is the first one whose block is still empty.
int32_t failedReader(SequenceReader* const* readers, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    if (readers[k]->blockLeft == 0 && readers[k]->remaining > 0) return k;
  }
  return count - 1;
}

// How the rows travel from the decoding tasks to the packing. With a thread to spare, the
// packing has one of its own and rebuilds the three planes from their values itself, in one
// loop, as the one-thread pipeline does; otherwise each colour task rebuilds its own plane
// and hands over only the low bytes of its samples.
enum class Handover { values, lowBytes };

class RowDecoding final : public ThreadGroupWork {
 public:
  RowDecoding(SequenceReader* readers, LowBitRows* lowBits, int32_t width, int32_t height,
              int32_t groups, PixelRows& pixels)
      : lowBits_(lowBits),
        pixels_(pixels),
        width_(width),
        height_(height),
        tasks_(lowBits != nullptr ? kMaxTasks : kPlaneRecords),
        groups_(groups),
        handover_(groups > tasks_ ? Handover::values : Handover::lowBytes),
        packing_(handover_ == Handover::values ? TaskRange{tasks_, 0}
                                               : taskGroup(tasks_, groups, groups - 1)),
        ringRows_(static_cast<int32_t>(
            std::clamp<int64_t>((kRingSamples + width - 1) / width, 1, height))),
        signalRows_(std::max(1, ringRows_ / kSignalsPerRing)),
        stopRow_(height) {
    for (int32_t k = 0; k < kPlaneRecords; ++k) readers_[k] = &readers[k];
    readers_[kOffsetsTask] = lowBits != nullptr ? &lowBits->offsets() : nullptr;
  }

  // The rings and row buffers; false when memory runs out.
  bool allocate() {
    const size_t rowValues = static_cast<size_t>(width_);
    const size_t ringValues = rowValues * static_cast<size_t>(ringRows_);
    if (handover_ == Handover::values) {
      for (int32_t task = 0; task < tasks_; ++task) {
        values_[task].reset(new (std::nothrow) int32_t[ringValues]);
        if (!values_[task]) return false;
      }
      return samples_.start(width_, height_);
    }
    for (int32_t task = 0; task < tasks_; ++task) {
      values_[task].reset(new (std::nothrow) int32_t[2 * rowValues]);
      if (!values_[task]) return false;
    }
    for (int32_t k = 0; k < kPlaneRecords; ++k) {
      lowBytes_[k].reset(new (std::nothrow) uint8_t[ringValues]);
      if (!lowBytes_[k] || !planeSamples_[k].start(width_, height_)) return false;
    }
    return true;
  }

  void run(int32_t group) override {
    if (group == groups_ - 1) {
      pack(packing_);
    } else {
      produce(taskGroup(tasks_, groups_, group));
    }
  }

  // The outcome, once every group has returned.
  CodecStatus outcome(CoderFault& fault) const {
    fault = nullptr;
    // addRow's failure at a row comes after every value of that row was read, and the rows
    // past it were read only by tasks that ran ahead.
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
  size_t slotOf(int32_t y) const {
    return static_cast<size_t>(y % ringRows_) * static_cast<size_t>(width_);
  }

  // Where task's values of row y go: its ring slot, or its row buffer.
  int32_t* valuesOf(int32_t task, int32_t y) const {
    return values_[task].get() + (handover_ == Handover::values ? slotOf(y) : 0);
  }

  // Reads row y of the tasks of range into their values (row `second` of a task's row buffers);
  // on a failure records which task failed where.
  bool readRow(const TaskRange& range, int32_t y, int32_t second = 0) {
    SequenceReader* readers[kMaxTasks];
    int32_t* outs[kMaxTasks];
    for (int32_t k = 0; k < range.count; ++k) {
      readers[k] = readers_[range.first + k];
      outs[k] = valuesOf(range.first + k, y) + second * static_cast<size_t>(width_);
    }
    if (readValuesInStep(readers, outs, range.count, width_)) return true;
    const int32_t k = failedReader(readers, range.count);
    failedAt_[range.first + k] = int64_t{readers[k]->count} - readers[k]->remaining;
    return false;
  }

  // Each colour task's own plane of rows y (and y + 1 when two), rebuilt into its ring.
  void rebuildRows(const TaskRange& range, int32_t y, bool two) {
    if (handover_ != Handover::lowBytes) return;
    for (int32_t task = range.first; task < range.first + range.count && task < kPlaneRecords;
         ++task) {
      const int32_t* values = values_[task].get();
      if (two) {
        planeSamples_[task].nextTwo(values, values + width_, lowBytes_[task].get() + slotOf(y),
                                    lowBytes_[task].get() + slotOf(y + 1));
      } else {
        planeSamples_[task].next(values, lowBytes_[task].get() + slotOf(y));
      }
    }
  }

  // A group that only decodes: it runs ahead of the packing by up to a ring of rows. Once the
  // packing has stopped at a row, it reads on to that row only (its ring no longer read), so
  // that every failure that the one-thread loop could meet first is found.
  void produce(const TaskRange& range) {
    int32_t packed = 0;
    int32_t y = 0;
    while (y < height_) {
      const int32_t stop = stopRow_.load(std::memory_order_acquire);
      if (stop < height_) {
        if (y > stop || !readRow(range, y)) break;
        ++y;
        continue;
      }
      if (y - packed >= ringRows_) {
        packed = waitForRoom(range, y);
        continue;  // the row is decided again: the packing may have stopped meanwhile
      }
      // Rows go two at a time where the ring has room for both; a failed second row still
      // hands over the first.
      const bool two = handover_ == Handover::lowBytes && y + 1 < height_ &&
                       y + 1 - packed < ringRows_;
      if (!readRow(range, y)) break;
      if (two && !readRow(range, y + 1, 1)) {
        rebuildRows(range, y, false);
        ++y;
        break;
      }
      rebuildRows(range, y, two);
      const int32_t next = y + (two ? 2 : 1);
      if (next / signalRows_ != y / signalRows_) publish(range, next);
      y = next;
    }
    finishProducing(range, y);
  }

  // The group that packs: it decodes its own tasks' row, if any, waits for the other groups
  // to reach the row, packs it into the pixels and hands it to the low-bit stage.
  void pack(const TaskRange& range) {
    int32_t ready = 0;  // rows that every other group has handed over
    for (int32_t y = 0; y < height_; ++y) {
      if (range.count > 0 && !readRow(range, y)) return stop(y);
      rebuildRows(range, y, false);
      if (y >= ready) {
        ready = waitForRow(y);
        if (y >= ready) return stop(y);
      }
      uint8_t* const pixelRow = pixels_.rows[y];
      const size_t at = slotOf(y);
      if (handover_ == Handover::values) {
        samples_.next(valuesOf(0, y), valuesOf(1, y), valuesOf(2, y), pixelRow);
      } else {
        packPlaneBytes(lowBytes_[0].get() + at, lowBytes_[1].get() + at, lowBytes_[2].get() + at,
                       width_, pixelRow);
      }
      if (lowBits_ != nullptr &&
          lowBits_->addRow(valuesOf(kOffsetsTask, y), pixelRow) != CodecStatus::ok) {
        lowBitsFailed_ = true;
        return stop(y);
      }
      if ((y + 1) % signalRows_ == 0) setPacked(y + 1);
    }
    setPacked(height_);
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

  // A producing group is done: the rows it handed over, and that it will give no more.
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

  // Records that the rows before y are packed, then waits until every other group has
  // handed over row y or has stopped short of it; the rows that all of them have handed over.
  int32_t waitForRow(int32_t y) {
    std::unique_lock<std::mutex> lock(mutex_);
    packed_ = y;
    changed_.notify_all();
    int32_t ready = 0;
    changed_.wait(lock, [&] {
      ready = height_;
      bool stalled = false;
      for (int32_t task = 0; task < tasks_; ++task) {
        if (task >= packing_.first && task < packing_.first + packing_.count) continue;
        ready = std::min(ready, handed_[task]);
        stalled = stalled || (finished_[task] && handed_[task] <= y);
      }
      return ready > y || stalled;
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

  void stop(int32_t y) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopRow_.store(y, std::memory_order_release);
    }
    changed_.notify_all();
  }

  LowBitRows* const lowBits_;
  PixelRows& pixels_;
  const int32_t width_;
  const int32_t height_;
  const int32_t tasks_;
  const int32_t groups_;
  const Handover handover_;
  const TaskRange packing_;  // the tasks that the packing group decodes itself
  const int32_t ringRows_;
  const int32_t signalRows_;
  SequenceReader* readers_[kMaxTasks] = {};
  // Each task's decoded values: a ring of rows (values handed over) or two rows.
  std::unique_ptr<int32_t[]> values_[kMaxTasks];
  SampleRows samples_;  // the packing's rebuild of the three planes (values handed over)
  std::unique_ptr<uint8_t[]> lowBytes_[kPlaneRecords];  // each plane's ring (low bytes)
  PlaneSampleRows planeSamples_[kPlaneRecords];
  int64_t failedAt_[kMaxTasks] = {-1, -1, -1, -1};  // the value whose frame failed
  bool lowBitsFailed_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t handed_[kMaxTasks] = {};  // rows of each task in its ring
  bool finished_[kMaxTasks] = {};
  int32_t packed_ = 0;
  std::atomic<int32_t> stopRow_;  // the first row not packed, once the packing stopped
};

}  // namespace

bool decodeRowsOnThreads(SequenceReader* readers, LowBitRows* lowBits, int32_t width,
                         int32_t height, int32_t threads, PixelRows& pixels, CodecStatus& status,
                         CoderFault& fault) {
  const int32_t tasks = lowBits != nullptr ? kMaxTasks : kPlaneRecords;
  // One group per task, and one more for the packing when a thread is left for it.
  const int32_t groups = std::min(threads, tasks + 1);
  std::unique_ptr<RowDecoding> work(
      new (std::nothrow) RowDecoding(readers, lowBits, width, height, groups, pixels));
  if (!work || !work->allocate() || !runThreadGroups(groups, *work)) return false;
  status = work->outcome(fault);
  return true;
}

}  // namespace zantro
