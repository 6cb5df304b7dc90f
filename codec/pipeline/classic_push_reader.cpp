#include "codec/pipeline/classic_push_reader.h"

#include <algorithm>
#include <cstdint>

#include "codec/format/file_format.h"
#include "codec/pipeline/decompress.h"

namespace zantro {
namespace {

// The records a file of level holds: three planes, then the offsets and the palette.
constexpr int kLowBitRecords = 2;
constexpr int kPaletteRecord = kPlaneRecords + 1;  // the last record, a list of colours
int recordsFor(int32_t level) { return level == 0 ? kPlaneRecords : kPlaneRecords + kLowBitRecords; }

// The longest record the whole-file decoder takes at that place: the planes and the offsets
// hold one value per pixel, the palette a list of at most as many.
uint64_t longestRecord(int record, int64_t pixels) {
  const int64_t longest = record == kPaletteRecord ? INT32_MAX : maximumPlanePayloadBytes(pixels);
  return static_cast<uint64_t>(std::min<int64_t>(longest, INT32_MAX));
}

}  // namespace

size_t ClassicPushReader::push(const uint8_t* bytes, size_t size, CodecStatus& status) {
  status = CodecStatus::ok;
  if (decoded_) return size;
  size_t take = size;
  if (!headerRead_) {
    const uint64_t until = headerSeen_ ? leastBytes_ : kFileHeaderBytes;
    take = static_cast<size_t>(std::min<uint64_t>(size, until - held_.size()));
  }
  if (!held_.append(bytes, take)) {
    status = CodecStatus::noMemory;
    return take;
  }
  if (!headerSeen_ && held_.size() >= kFileHeaderBytes) {
    if (!readFileHeader(held_.data(), held_.size(), header_)) {
      status = CodecStatus::damaged;
      return take;
    }
    headerSeen_ = true;
    leastBytes_ = kFileHeaderBytes +
                  static_cast<uint64_t>(kPlaneRecords * minimumPlaneRecordBytes(
                                                            int64_t{header_.width} * header_.height));
  }
  if (!headerRead_) {
    headerRead_ = headerSeen_ && held_.size() >= leastBytes_;
    return take;  // the caller weighs the image before any record is decoded
  }
  // Each record's length word says where the next begins.
  const uint8_t* const data = held_.data();
  while (recordsSeen_ < recordsFor(header_.level) && held_.size() >= recordsEnd_ + kRecordLengthBytes) {
    const uint32_t length = recordLengthAt(data + recordsEnd_);
    // A record longer than the decoder takes is damage whatever follows it: decoding what is
    // held meets it as the whole file's decoding would, rather than holding its bytes first.
    if (length > longestRecord(recordsSeen_, int64_t{header_.width} * header_.height)) {
      status = decode();
      return take;
    }
    recordsEnd_ += kRecordLengthBytes + uint64_t{length};
    ++recordsSeen_;
  }
  if (recordsSeen_ == recordsFor(header_.level) && held_.size() >= recordsEnd_) status = decode();
  return take;
}

CodecStatus ClassicPushReader::decode() {
  decoded_ = true;
  const CodecStatus status =
      decompressToSink(held_.data(), held_.size(), header_, sink_, fault_, threads_);
  held_.release();
  return status;
}

CodecStatus ClassicPushReader::finish() {
  if (decoded_) return CodecStatus::ok;
  // A file too short for its header, or for the planes it promises, is damaged before its
  // image is weighed, as when it is read whole.
  if (!headerRead_) return CodecStatus::damaged;
  return decode();
}

}  // namespace zantro
