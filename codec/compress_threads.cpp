/*
 * Codes an image's records as separate tasks spread over threads: one for each colour plane and,
 * at levels other than 0, one for the low bits. codeRecordsOnThreads shares the tasks out in
 * groups, and RecordTasks runs each group's tasks in turn. The tasks read the same pixels but
 * write to payloads, statuses and faults of their own, so they need no lock. Once the groups are
 * done, the first failed task in task order decides the call's result.
 */
#include "codec/compress_threads.h"

#include <algorithm>
#include <memory>
#include <new>

#include "codec/file_format.h"
#include "codec/low_bit_encoder.h"
#include "codec/plane_stage.h"
#include "codec/task_threads.h"
#include "entropy/sequence_writer.h"

namespace zantro {
namespace {

// The three colour records' tasks, then the low-bit records' task at levels 1 and 2.
constexpr int32_t kLowBitTask = kPlaneRecords;
// Tasks and payloads differ in number: the low-bit task fills two buffers, so payloads needs three
// entries at level 0 and five at other levels.
constexpr int32_t kMaxTasks = kPlaneRecords + 1;

// One colour record: a first pass over the plane's residuals for their minimum and maximum,
// which the writer needs before the first value, then the coding pass.
CodecStatus codePlane(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                      ColourPlane plane, SequenceBuffer& payload, CoderFault& fault) {
  PlaneResidualRows rows;
  if (!rows.start(pixels, width, height, level, plane)) return CodecStatus::noMemory;
  // The range starts inverted, so the first residual sets both ends.
  int32_t minimum = INT32_MAX;
  int32_t maximum = INT32_MIN;
  for (int32_t y = 0; y < height; ++y) widenRange(rows.next(), width, minimum, maximum);
  std::unique_ptr<SequenceWriter> writer(new (std::nothrow) SequenceWriter);
  // The second start takes the rows back to the top for the coding pass.
  if (!writer || !rows.start(pixels, width, height, level, plane)) return CodecStatus::noMemory;
  SequenceStatus status = openSequenceWriter(*writer, minimum, maximum, width * height, payload);
  for (int32_t y = 0; y < height && status == SequenceStatus::ok; ++y) {
    status = writeValues(*writer, rows.next(), width);
  }
  // The fault is copied out before the writer is destroyed on return.
  fault = writer->fault;
  return codecStatusOf(status);
}

// The offsets and palette records, as the one-thread pipeline codes them beside the planes.
CodecStatus codeLowBits(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                        SequenceBuffer& offsets, SequenceBuffer& palette, CoderFault& fault) {
  std::unique_ptr<LowBitEncoder> lowBits(new (std::nothrow) LowBitEncoder);
  if (!lowBits) return CodecStatus::noMemory;
  CodecStatus status = lowBits->start(width, height, level);
  if (status != CodecStatus::ok) return status;
  for (int32_t y = 0; y < height; ++y) lowBits->addRow(pixels.rows[y]);
  // settle comes after every row has been added and before any is coded; if it fails, the loop
  // below codes nothing.
  status = lowBits->settle(fault);
  for (int32_t y = 0; y < height && status == CodecStatus::ok; ++y) {
    status = lowBits->codeRow(pixels.rows[y], fault);
  }
  return status == CodecStatus::ok ? lowBits->finish(offsets, palette, fault) : status;
}

// Holds pixels by reference and payloads by pointer, so both must outlive the run.
class RecordTasks final : public ThreadGroupWork {
 public:
  RecordTasks(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
              int32_t groups, SequenceBuffer* payloads)
      : pixels_(pixels),
        width_(width),
        height_(height),
        level_(level),
        tasks_(level != 0 ? kMaxTasks : kPlaneRecords),
        groups_(groups),
        payloads_(payloads) {}

  int32_t tasks() const { return tasks_; }

  void run(int32_t group) override {
    // A group's tasks run one after another, and a failure in one does not keep the next from
    // running.
    const TaskRange range = taskGroup(tasks_, groups_, group);
    for (int32_t task = range.first; task < range.first + range.count; ++task) {
      CoderFault& fault = faults[task];
      statuses[task] =
          task == kLowBitTask
              ? codeLowBits(pixels_, width_, height_, level_, payloads_[kPlaneRecords],
                            payloads_[kPlaneRecords + 1], fault)
              : codePlane(pixels_, width_, height_, level_, static_cast<ColourPlane>(task),
                          payloads_[task], fault);
    }
  }

  // Zero is CodecStatus::ok, so a task that never ran would look successful; the results count
  // only after runThreadGroups returns true.
  CodecStatus statuses[kMaxTasks] = {};
  CoderFault faults[kMaxTasks] = {};

 private:
  const PixelRows& pixels_;
  const int32_t width_;
  const int32_t height_;
  const int32_t level_;
  const int32_t tasks_;
  const int32_t groups_;
  SequenceBuffer* const payloads_;
};

}  // namespace

bool codeRecordsOnThreads(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                          int32_t threads, SequenceBuffer* payloads, CodecStatus& status,
                          CoderFault& fault) {
  // Threads beyond the number of tasks would have nothing to do: 8 threads at level 0 make 3
  // groups.
  const int32_t tasks = level != 0 ? kMaxTasks : kPlaneRecords;
  RecordTasks work(pixels, width, height, level, std::min(threads, tasks), payloads);
  // On false, status and fault are left unset. True only says that the tasks ran; whether coding
  // succeeded is in status.
  if (!runThreadGroups(std::min(threads, tasks), work)) return false;
  status = CodecStatus::ok;
  fault = nullptr;
  for (int32_t task = 0; task < work.tasks(); ++task) {
    // The lowest-numbered failure wins, whichever thread finished first, so the report does not
    // depend on timing.
    if (work.statuses[task] != CodecStatus::ok) {
      status = work.statuses[task];
      fault = work.faults[task];
      break;
    }
  }
  return true;
}

}  // namespace zantro
