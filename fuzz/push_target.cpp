// Target 7: arbitrary bytes fed to the push decoder in pieces. The first byte picks the mode:
// its low bit repairs a framed file's checks as the framed target does, so that the fuzzer
// reaches the strips; its top bit decodes on three threads; the bits between seed the sizes
// of the pieces, from one byte to a few hundred. Then the pieces must give what
// zantro_decode_rows gives of the whole: of a classic file the same status, detail and rows,
// of a framed file a failure exactly where it fails and the same rows where it succeeds; the
// header's facts, once known, are zantro_read_file_info's; and every file that decodes is
// identified as its form.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/framed/framed_layout.h"
#include "fuzz/fuzz_support.h"
#include "zantro/zantro.h"

namespace zantro::fuzz {
namespace {

// As the framed target: every path of a larger image, in well under a millisecond.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 14;
constexpr uint8_t kRepairBit = 0x01;
constexpr uint8_t kThreadsBit = 0x80;
constexpr size_t kLongestPiece = 300;

using Bytes = std::vector<uint8_t>;

struct Rows {
  Bytes pixels;
  int32_t next = 0;
};

int keepRows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  Rows& rows = *static_cast<Rows*>(user);
  check(first == rows.next && count > 0 && stride > 0);
  for (int32_t y = 0; y < count; ++y) {
    const uint8_t* row = rgb + stride * size_t(y);
    rows.pixels.insert(rows.pixels.end(), row, row + stride);
  }
  rows.next = first + count;
  return 0;
}

struct Outcome {
  zantro_status status = ZANTRO_OK;
  std::string detail;
  Rows rows;
};

std::string text(const char* detail) { return detail != nullptr ? detail : ""; }

}  // namespace

int pushTarget(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  Bytes file(data + 1, data + size);
  if ((mode & kRepairBit) != 0 && looksFramed(file.data(), file.size())) repairFramedChecks(file);
  const bool framed = looksFramed(file.data(), file.size());

  zantro_options options = ZANTRO_OPTIONS_INIT;
  options.max_pixels = kMaxFuzzPixels;
  options.threads = (mode & kThreadsBit) != 0 ? 3 : 1;
  Outcome whole;
  const char* detail = nullptr;
  whole.status = zantro_decode_rows(file.data(), file.size(), keepRows, &whole.rows, &options,
                                    &detail);
  whole.detail = text(detail);

  Outcome pushed;
  zantro_decoder* decoder = nullptr;
  check(zantro_decoder_create(&options, keepRows, &pushed.rows, &decoder) == ZANTRO_OK);
  uint32_t state = 0x9E3779B9u ^ (uint32_t(mode) << 8) ^ uint32_t(size);
  bool factsChecked = false;
  size_t at = 0;
  while (at < file.size() && pushed.status == ZANTRO_OK) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const size_t piece = std::min(file.size() - at, size_t{1} + state % kLongestPiece);
    // Each piece in a buffer of its own size, so that a read past it is caught.
    const Bytes bytes(file.begin() + long(at), file.begin() + long(at + piece));
    pushed.status = zantro_decoder_push(decoder, bytes.data(), bytes.size(), &detail);
    at += piece;
    zantro_file_info told{};
    told.size = sizeof told;
    const zantro_status facts = zantro_decoder_file_info(decoder, &told);
    check(facts == pushed.status || (pushed.status == ZANTRO_OK && facts == ZANTRO_ERROR_NEED_INPUT));
    if (facts == ZANTRO_OK && !factsChecked) {
      factsChecked = true;
      check(told.form == (framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC));
      check(uint64_t(told.width) * uint64_t(told.height) <= kMaxFuzzPixels);
      // The first bytes hold what a whole-file reader would find there.
      zantro_file_info wholeFacts{};
      wholeFacts.size = sizeof wholeFacts;
      if (zantro_read_file_info(file.data(), file.size(), &options, &wholeFacts, nullptr) ==
          ZANTRO_OK) {
        check(told.width == wholeFacts.width && told.height == wholeFacts.height &&
              told.level == wholeFacts.level && told.strips == wholeFacts.strips &&
              told.metadata.icc_profile_size == wholeFacts.metadata.icc_profile_size);
      }
    }
  }
  if (pushed.status == ZANTRO_OK) pushed.status = zantro_decoder_finish(decoder, &detail);
  pushed.detail = text(detail);
  // A failure sticks.
  if (pushed.status != ZANTRO_OK) check(zantro_decoder_finish(decoder, nullptr) == pushed.status);
  zantro_decoder_free(decoder);

  if (framed) {
    check((pushed.status == ZANTRO_OK) == (whole.status == ZANTRO_OK));
  } else {
    check(pushed.status == whole.status && pushed.detail == whole.detail);
  }
  if (whole.status == ZANTRO_OK) {
    check(pushed.rows.next == whole.rows.next && pushed.rows.pixels == whole.rows.pixels);
    check(zantro_identify(file.data(), file.size(), nullptr) ==
          (framed ? ZANTRO_FORM_FRAMED : ZANTRO_FORM_CLASSIC));
  }
  return 0;
}

}  // namespace zantro::fuzz
