#include "codec/pipeline/compress.h"

#include <cstdint>
#include <cstdlib>

#include "codec/format/file_format.h"
#include "codec/pipeline/record_coding.h"
#include "codec/task_threads.h"

namespace zantro {
namespace {

// The records of one image: the three planes', then at levels 1 and 2 the offsets' and the
// palette's.
constexpr int kMaxRecords = kPlaneRecords + 2;

}  // namespace

CodecStatus compressPixels(const PixelRows& pixels, int32_t width, int32_t height, int32_t level,
                           uint8_t*& file, size_t& fileSize, CoderFault& fault, int32_t threads) {
  file = nullptr;
  fileSize = 0;
  fault = nullptr;
  SequenceBuffer payloads[kMaxRecords];
  // An image without columns has no pixels: its rows are never visited, so none are kept
  // (a row table for 2^24 empty rows alone would take 128 MiB).
  const int32_t heldRows = width > 0 ? height : 0;
  {
    // The threads live until the records are coded: assembling the file needs none.
    CallThreads callThreads(heldRows > 0 ? threads : 1);
    const CodecStatus status =
        codeRecords(pixels, width, heldRows, level, callThreads, payloads, fault);
    if (status != CodecStatus::ok) return status;
  }

  const int records = level != 0 ? kMaxRecords : kPlaneRecords;
  size_t size = kFileHeaderBytes;
  for (int k = 0; k < records; ++k) size += recordBytes(payloads[k]);
  uint8_t* const bytes = static_cast<uint8_t*>(std::malloc(size));
  if (bytes == nullptr) return CodecStatus::noMemory;
  writeFileHeader(FileHeader{level, height, width}, bytes);
  uint8_t* out = bytes + kFileHeaderBytes;
  for (int k = 0; k < records; ++k) {
    out = writeRecord(payloads[k], out);
    freeSequenceBuffer(payloads[k]);
  }
  file = bytes;
  fileSize = size;
  return CodecStatus::ok;
}

}  // namespace zantro
