#pragma once
// The rows of an image decoded from its opened records, on however many threads the call has
// (on the caller's alone, inline, when it has one). Each colour record, and at levels 1 and 2
// the offsets record, is a task; the tasks are split into groups of consecutive records, one
// group per thread, and the last group also packs: it rebuilds each pair of rows of the three
// planes from their values, packs it into the pixels, hands it to the low-bit stage and, at
// level 0, each finished band to the sink. The other groups only decode, running ahead of the
// packing by up to a ring of rows; with a thread to spare, the packing group decodes nothing.

#include <cstddef>
#include <cstdint>

#include "codec/codec_status.h"
#include "codec/image_types.h"
#include "codec/palette/low_bit_decoder.h"
#include "codec/sinks.h"
#include "codec/task_threads.h"
#include "entropy/sequence_reader.h"

namespace zantro {

// Rows are read, rebuilt and handed on in pairs, the second row's chain of medians beside the
// first's: a band holds an even number of rows where it holds more than one, so that a pair
// never spans two bands.
constexpr int32_t kPairRows = 2;

// A sink and the shape of the bands it takes.
struct RowBands {
  const RowSink* sink = nullptr;
  size_t stride = 0;
  int32_t rows = 1;  // rows per band
};

// Hands rows first..end - 1 of pixels to the sink, a band at a time; each band's rows must lie
// stride bytes apart. False when the sink refused one.
bool handRows(const RowBands& bands, const PixelRows& pixels, int32_t first, int32_t end);

// Decodes height rows of width pixels (both at least 1) into pixels from the three opened
// colour readers and, when lowBits is not null, its opened offsets reader, which the low-bit
// stage then has every row of. With bands (level 0 only) each band goes to its sink once its
// last row is packed: pixels may then be a ring of rows that holds a pair of rows and the
// band of each (bands of one row, or of an even number).
// Every thread count gives the same pixels and status: of the failures, the first in the
// order of one thread, which reads all records in step, value by value, two rows at a time,
// and hands a pair of rows on only once both are read. stopped when the sink refused a band.
CodecStatus decodeRows(SequenceReader* readers, LowBitDecoder* lowBits, int32_t width,
                       int32_t height, CallThreads& threads, PixelRows& pixels,
                       const RowBands* bands, CoderFault& fault);

}  // namespace zantro
