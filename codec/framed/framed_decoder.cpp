/*
 * Decodes a framed file's strips on several threads, either straight into the caller's image or
 * run by run into a buffer whose rows go to a sink. Both ways pass through decodeRun, which gives
 * each strip a result slot and reads the slots in file order afterwards, so thread timing does not
 * choose between failures. decodeFramedRows uses one buffer for all its runs, so a later run
 * overwrites the rows a sink was shown.
 */
#include "codec/framed/framed_decoder.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/call_memory.h"
#include "codec/framed/strip_coder.h"
#include "codec/framed/strip_threads.h"
#include "codec/task_threads.h"

namespace zantro {
namespace {


// Each strip writes only its own slot; decodeRun reads them after runStrips returns.
struct DecodedStrip {
  CodecStatus status = CodecStatus::ok;
  CoderFault fault = nullptr;
  FramedFault where;
};

// Strips firstStrip.. of a run, each into rows at first + its row offset x stride.
class DecodeStrips final : public StripJob {
 public:
  DecodeStrips(const FramedFile& file, int32_t firstStrip, uint8_t* first, size_t stride,
               DecodedStrip* results)
      : file_(file), firstStrip_(firstStrip), first_(first), stride_(stride), results_(results) {}
  // strip counts from the start of the run, number from the start of the file. With firstStrip_ 6,
  // strip 2 is the file's strip 8, and its rows begin as far into first_ as strip 8 lies below
  // strip 6.
  void run(int32_t strip, int32_t innerThreads) override {
    const FramedHeader& header = file_.header;
    const int32_t number = firstStrip_ + strip;
    const size_t skipped = static_cast<size_t>(stripFirstRow(header, number) -
                                               stripFirstRow(header, firstStrip_));
    const StripRows rows =
        stripRowsAt(header, number, header.width > 0 ? first_ + stride_ * skipped : nullptr,
                    stride_);
    DecodedStrip& out = results_[strip];
    // A stop takes effect between strips and is recorded like a failure, so damage in an earlier
    // strip of the run still decides the status.
    if (callStopped()) {
      out.status = CodecStatus::stopped;
      return;
    }
    out.status = decodeStrip(file_, number, rows, innerThreads, out.fault, out.where);
    if (out.status == CodecStatus::ok) reportRowsAdded(rows.rows, true);
  }

 private:
  const FramedFile& file_;
  const int32_t firstStrip_;
  uint8_t* const first_;
  const size_t stride_;
  DecodedStrip* const results_;
};

// Decodes strips firstStrip..firstStrip + count - 1 into rows from first; the first failure
// in strip order decides.
CodecStatus decodeRun(const FramedFile& file, int32_t firstStrip, int32_t count, uint8_t* first,
                      size_t stride, int32_t threads, CoderFault& fault, FramedFault& where) {
  BlockArray<DecodedStrip> results = allocateArray<DecodedStrip>(size_t(count));
  if (!results) return CodecStatus::noMemory;
  DecodeStrips job(file, firstStrip, first, stride, results.get());
  runStrips(count, threads, job);
  // fault and where are written only for a failed strip, and the strip named is its number in the
  // file, not in the run.
  for (int32_t k = 0; k < count; ++k) {
    if (results[k].status == CodecStatus::ok) continue;
    fault = results[k].fault;
    where = results[k].where;
    where.strip = firstStrip + k;
    return results[k].status;
  }
  return CodecStatus::ok;
}

}  // namespace

CodecStatus decodeFramedImage(const FramedFile& file, uint8_t* rgb, size_t stride,
                              int32_t threads, CoderFault& fault, FramedFault& where) {
  return decodeRun(file, 0, file.header.strips, rgb, stride, threads, fault, where);
}

CodecStatus decodeFramedRows(const FramedFile& file, int32_t firstRow, int32_t endRow,
                             const RowSink& sink, int32_t threads, CoderFault& fault,
                             FramedFault& where) {
  const FramedHeader& header = file.header;
  if (firstRow >= endRow) return CodecStatus::ok;
  const int32_t firstStrip = firstRow / header.stripRows;
  // endRow is exclusive, hence the last row is divided. Rows 100 to 199 with 64 rows a strip give
  // firstStrip 1 and endStrip 199 / 64 + 1 = 4, so strips 1 to 3 are decoded.
  const int32_t endStrip = (endRow - 1) / header.stripRows + 1;
  // A run is one strip per thread: its rows are all that is held.
  const int32_t run =
      std::max(1, std::min({threads, endStrip - firstStrip, int32_t{kMaxCallThreads}}));
  const size_t stride = pixelRowBytes(header.width);
  const size_t runRows = static_cast<size_t>(run) * static_cast<size_t>(header.stripRows);
  BlockArray<uint8_t> rows = allocateArray<uint8_t>(std::max<size_t>(stride * runRows, 1));
  if (!rows) return CodecStatus::noMemory;
  // The inner maximum avoids dividing by a zero stride. The outer one keeps a row wider than
  // kSinkBandBytes from giving a band of 0 rows, with which the loop below would not advance.
  const int32_t bandRows =
      static_cast<int32_t>(std::max<size_t>(1, kSinkBandBytes / std::max<size_t>(stride, 1)));
  for (int32_t strip = firstStrip; strip < endStrip; strip += run) {
    const int32_t count = std::min(run, endStrip - strip);
    const CodecStatus status =
        decodeRun(file, strip, count, rows.get(), stride, threads, fault, where);
    if (status != CodecStatus::ok) return status;
    const int32_t runFirst = stripFirstRow(header, strip);
    // Computed in 64 bits because a full last strip could reach past INT32_MAX. With height 200
    // and 64 rows a strip, strip 3 starts at 192 and ends at 200, not 256.
    const int32_t runEnd = std::min<int64_t>(int64_t{runFirst} + int64_t{count} * header.stripRows,
                                             header.height);
    // Strips without columns are checked, but there are no pixels to hand on.
    if (header.width == 0) continue;
    // Strips are decoded whole, then clipped to the range. For rows 100 to 199 the first run
    // starts at row 64, so its first 36 rows are skipped and y - runFirst starts at 36.
    const int32_t from = std::max(firstRow, runFirst);
    const int32_t to = std::min(endRow, runEnd);
    for (int32_t y = from; y < to; y += bandRows) {
      const int32_t band = std::min(bandRows, to - y);
      const uint8_t* const at = rows.get() + stride * static_cast<size_t>(y - runFirst);
      if (!sink.take(sink.user, at, stride, y, band)) return CodecStatus::stopped;
    }
  }
  return CodecStatus::ok;
}

}  // namespace zantro
