#include "imageio/ppm_reader.h"

#include <cstdint>
#include <cstdio>

#include "imageio/decimal.h"
#include "imageio/file_size.h"

namespace zantro {
namespace {

bool isPpmSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Passes over whitespace and comments; returns the first other character (or EOF), read.
int skipSeparators(FILE* file) {
  int c = getc(file);
  for (;;) {
    if (isPpmSpace(c)) {
      c = getc(file);
    } else if (c == '#') {
      while (c != '\n' && c != '\r' && c != EOF) c = getc(file);
    } else {
      return c;
    }
  }
}

// Reads one number starting at the character c already read; next is the character after
// its last digit, read. False when there is no digit.
bool readNumber(FILE* file, int c, int32_t& value, int& next) {
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = getc(file);
  }
  if (c < '0' || c > '9') return false;
  int64_t magnitude = 0;
  for (; c >= '0' && c <= '9'; c = getc(file)) magnitude = addDecimalDigit(magnitude, c - '0');
  value = signedDecimal(negative, magnitude);
  next = c;
  return true;
}

// True when exactly the header's pixel bytes are left in a regular file: a LF after the
// maxval's CR is then the first pixel, not the second half of a CR LF.
bool pixelsFollow(FILE* file, const PpmHeader& header) {
  if (header.width < 0 || header.height < 0) return false;
  const uint64_t pixelBytes =
      3 * static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
  const int64_t left = streamBytesLeft(file);
  return left != INT64_MAX && static_cast<uint64_t>(left) == pixelBytes;
}

}  // namespace

PpmHeaderStatus readPpmHeader(FILE* file, PpmHeader& header) {
  if (getc(file) != 'P' || getc(file) != '6') return PpmHeaderStatus::notP6;
  int c = getc(file);
  if (c == EOF) return PpmHeaderStatus::malformed;
  if (!isPpmSpace(c) && c != '#') return PpmHeaderStatus::notP6;
  ungetc(c, file);
  int32_t* const fields[] = {&header.width, &header.height, &header.maxval};
  for (int32_t* field : fields) {
    if (!readNumber(file, skipSeparators(file), *field, c)) return PpmHeaderStatus::malformed;
    // The width and height end at a separator; the maxval at its single whitespace.
    if (field != &header.maxval && !isPpmSpace(c) && c != '#') return PpmHeaderStatus::malformed;
    if (c == '#') ungetc(c, file);
  }
  if (!isPpmSpace(c)) return PpmHeaderStatus::malformed;
  if (c == '\r' && !pixelsFollow(file, header)) {
    const int after = getc(file);
    if (after != '\n' && after != EOF) ungetc(after, file);
  }
  return PpmHeaderStatus::ok;
}

uint64_t readPpmPixelRows(FILE* file, int32_t width, int32_t height, uint8_t* rgb, size_t stride) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  uint64_t total = 0;
  if (rowBytes == 0) return 0;  // rows of no pixels are never read
  for (int32_t y = 0; y < height; ++y) {
    const size_t got = std::fread(rgb + stride * static_cast<size_t>(y), 1, rowBytes, file);
    total += got;
    if (got < rowBytes) break;
  }
  return total;
}

}  // namespace zantro
