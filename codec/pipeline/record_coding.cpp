#include "codec/pipeline/record_coding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "base/call_memory.h"
#include "codec/format/file_format.h"
#include "codec/palette/low_bit_encoder.h"
#include "codec/transform/plane_stage.h"
#include "entropy/sequence_writer.h"

namespace zantro {
namespace {

// The three colour records' tasks, then the low-bit records' task at levels 1 and 2.
constexpr int32_t kLowBitTask = kPlaneRecords;

// The passes before the coding, on every group at once, a band of rows each: first the three
// planes' extremes, which each colour record's writer needs before its first value, and at
// levels 1 and 2 the image's colour codes; then, once the palette is settled, the offsets.
class BandPass final : public ThreadGroupWork {
 public:
  BandPass(const PixelRows& pixels, int32_t width, int32_t height, int32_t level, int32_t groups)
      : pixels_(pixels), width_(width), height_(height), level_(level), groups_(groups) {}

  // The next run of the groups does the first pass, collecting codes into lowBits unless null.
  void firstPass(LowBitBands* lowBits) {
    lowBits_ = lowBits;
    findOffsets_ = false;
  }
  void offsetsPass(LowBitBands* lowBits) {
    lowBits_ = lowBits;
    findOffsets_ = true;
  }

  void run(int32_t group) override {
    if (findOffsets_) {
      lowBitsDone_[group] = lowBits_->findOffsets(group);
      return;
    }
    firstPassOf(group);
  }

  // ok when every group's part of the last run was done, else noMemory.
  CodecStatus extremesStatus() const { return allDone(extremesDone_); }
  CodecStatus lowBitsStatus() const { return allDone(lowBitsDone_); }

  // The extremes of plane k over the whole image, once the first pass is done.
  void extremes(int32_t k, int32_t& minimum, int32_t& maximum) const {
    minimum = INT32_MAX;
    maximum = INT32_MIN;
    for (int32_t group = 0; group < groups_; ++group) {
      minimum = std::min(minimum, minimum_[group][k]);
      maximum = std::max(maximum, maximum_[group][k]);
    }
  }

 private:
  // The extremes and the colour codes of one band, a row at a time, each row read once.
  void firstPassOf(int32_t group) {
    int32_t* const minimum = minimum_[group];
    int32_t* const maximum = maximum_[group];
    std::fill(minimum, minimum + kPlaneRecords, INT32_MAX);
    std::fill(maximum, maximum + kPlaneRecords, INT32_MIN);
    const TaskRange band = taskGroup(height_, groups_, group);
    ResidualRows rows;
    extremesDone_[group] =
        band.count == 0 || rows.start(pixels_, width_, height_, level_, band.first);
    lowBitsDone_[group] = lowBits_ == nullptr || lowBits_->startBand(group);
    if (band.count == 0 || !extremesDone_[group] || !lowBitsDone_[group]) return;
    for (int32_t y = band.first; y < band.first + band.count; ++y) {
      const int32_t* residuals = rows.next();
      for (int32_t k = 0; k < kPlaneRecords; ++k, residuals += width_) {
        widenRange(residuals, width_, minimum[k], maximum[k]);
      }
      if (lowBits_ != nullptr) lowBits_->collectRow(group, y);
    }
  }

  CodecStatus allDone(const bool* done) const {
    for (int32_t group = 0; group < groups_; ++group) {
      if (!done[group]) return CodecStatus::noMemory;
    }
    return CodecStatus::ok;
  }

  const PixelRows& pixels_;
  const int32_t width_;
  const int32_t height_;
  const int32_t level_;
  const int32_t groups_;
  LowBitBands* lowBits_ = nullptr;
  bool findOffsets_ = false;
  bool extremesDone_[kMaxCallThreads] = {};
  bool lowBitsDone_[kMaxCallThreads] = {};
  int32_t minimum_[kMaxCallThreads][kPlaneRecords] = {};
  int32_t maximum_[kMaxCallThreads][kPlaneRecords] = {};
};

// A coding group codes its records a strip of rows at a time, one record after another: the
// strip's pixels stay in cache for each of its records, and each record's writer runs long
// enough for its models to stay there too.
constexpr size_t kStripBytes = size_t{1} << 16;

// The coding pass, one task per record: each colour record from the pixels, the offsets record
// from the offsets that the band passes found. A task whose status already holds a failure (the
// offsets task, when settling the palette failed) is not run; a task that fails stops.
class RecordTasks final : public ThreadGroupWork {
 public:
  RecordTasks(const PixelRows& pixels, int32_t width, int32_t height, int32_t level, int32_t groups,
              const BandPass& bands, LowBitBands* lowBits, SequenceBuffer* payloads)
      : bands_(bands),
        lowBits_(lowBits),
        pixels_(pixels),
        width_(width),
        height_(height),
        level_(level),
        tasks_(level != 0 ? kMaxRecordTasks : kPlaneRecords),
        groups_(groups),
        payloads_(payloads) {}

  int32_t tasks() const { return tasks_; }

  void run(int32_t group) override {
    const TaskRange range = taskGroup(tasks_, groups_, group);
    const int32_t end = range.first + range.count;
    PlaneCoder coders[kPlaneRecords];
    for (int32_t task = range.first; task < end && task < kPlaneRecords; ++task) {
      if (statuses[task] == CodecStatus::ok) statuses[task] = open(task, coders[task]);
    }
    const int32_t stripRows = static_cast<int32_t>(
        std::clamp<size_t>(kStripBytes / pixelRowBytes(std::max(width_, 1)), 1,
                           static_cast<size_t>(std::max(height_, 1))));
    for (int32_t first = 0; first < height_; first += stripRows) {
      const int32_t last = std::min(height_, first + stripRows);
      if (callStopped()) {
        for (int32_t task = range.first; task < end; ++task) {
          if (statuses[task] == CodecStatus::ok) statuses[task] = CodecStatus::stopped;
        }
        break;
      }
      for (int32_t task = range.first; task < end; ++task) {
        for (int32_t y = first; y < last && statuses[task] == CodecStatus::ok; ++y) {
          statuses[task] = task == kLowBitTask ? lowBits_->codeRow(y, faults[task])
                                               : codeRow(coders[task], faults[task]);
        }
      }
      // The first group's records stand for the image's progress: the groups code the same
      // rows at about the same pace.
      if (group == 0) reportRowsDone(last, false);
    }
    if (end > kLowBitTask && statuses[kLowBitTask] == CodecStatus::ok) {
      statuses[kLowBitTask] = lowBits_->finish(payloads_[kPlaneRecords],
                                               payloads_[kPlaneRecords + 1], faults[kLowBitTask]);
    }
  }

  CodecStatus statuses[kMaxRecordTasks] = {};
  CoderFault faults[kMaxRecordTasks] = {};

 private:
  // A colour record's residuals, row by row from the pixels, and its writer.
  struct PlaneCoder {
    PlaneResidualRows rows;
    BlockObject<SequenceWriter> writer;
  };

  // Opens the writer of colour record task with its plane's extremes.
  CodecStatus open(int32_t task, PlaneCoder& coder) {
    coder.writer = allocateObject<SequenceWriter>();
    if (!coder.writer ||
        !coder.rows.start(pixels_, width_, height_, level_, static_cast<ColourPlane>(task))) {
      return CodecStatus::noMemory;
    }
    int32_t minimum = 0, maximum = 0;
    bands_.extremes(task, minimum, maximum);
    const SequenceStatus opened =
        openSequenceWriter(*coder.writer, minimum, maximum, width_ * height_, payloads_[task]);
    faults[task] = coder.writer->fault;
    return codecStatusOf(opened);
  }

  CodecStatus codeRow(PlaneCoder& coder, CoderFault& fault) {
    const SequenceStatus status = writeValues(*coder.writer, coder.rows.next(), width_);
    fault = coder.writer->fault;
    return codecStatusOf(status);
  }

  const BandPass& bands_;
  LowBitBands* const lowBits_;
  const PixelRows& pixels_;
  const int32_t width_;
  const int32_t height_;
  const int32_t level_;
  const int32_t tasks_;
  const int32_t groups_;
  SequenceBuffer* const payloads_;
};

}  // namespace

CodecStatus codeRecords(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                        CallThreads& threads, SequenceBuffer* payloads, CoderFault& fault) {
  fault = nullptr;
  const int32_t tasks = level != 0 ? kMaxRecordTasks : kPlaneRecords;
  // The band passes split rows, so they take every thread; the coding takes one per record.
  const int32_t bandGroups = std::max(1, std::min(threads.count(), height));
  const int32_t groups = std::min(threads.count(), tasks);
  BlockObject<BandPass> bands = allocateObject<BandPass>(pixels, width, height, level, bandGroups);
  if (!bands) return CodecStatus::noMemory;
  BlockObject<LowBitBands> lowBits;
  if (level != 0) {
    lowBits = allocateObject<LowBitBands>();
    if (!lowBits) return CodecStatus::noMemory;
    const CodecStatus status = lowBits->start(pixels, width, height, level, bandGroups);
    if (status != CodecStatus::ok) return status;
  }
  bands->firstPass(lowBits.get());
  threads.run(bandGroups, *bands);
  CodecStatus status = bands->extremesStatus();
  if (status == CodecStatus::ok) status = bands->lowBitsStatus();
  if (status != CodecStatus::ok) return status;
  // Settling may fail (the offsets' writer); that failure then waits its turn in record order.
  CoderFault lowBitFault = nullptr;
  const CodecStatus lowBitStatus = lowBits ? lowBits->settle(lowBitFault) : CodecStatus::ok;
  if (lowBits && lowBitStatus == CodecStatus::ok) {
    bands->offsetsPass(lowBits.get());
    threads.run(bandGroups, *bands);
    status = bands->lowBitsStatus();
    if (status != CodecStatus::ok) return status;
  }

  RecordTasks work(pixels, width, height, level, groups, *bands, lowBits.get(), payloads);
  work.statuses[kLowBitTask] = lowBitStatus;
  work.faults[kLowBitTask] = lowBitFault;
  threads.run(groups, work);
  for (int32_t task = 0; task < work.tasks(); ++task) {
    if (work.statuses[task] != CodecStatus::ok) {
      fault = work.faults[task];
      return work.statuses[task];
    }
  }
  return CodecStatus::ok;
}

}  // namespace zantro
