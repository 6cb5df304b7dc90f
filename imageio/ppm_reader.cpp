#include "imageio/ppm_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "imageio/decimal.h"

namespace zantro {

namespace {

// Pixels read per block: large enough that a call moves many bytes, small enough for the stack.
constexpr int32_t kPixelChunk = 4096;

// A line of kMaxLineLength characters and its terminator; every piece of a line fits too.
constexpr int kLineBufferSize = kMaxLineLength + 1;

// The reader's only state: readLine's result stays valid until the next call.
char lineBuffer[kLineBufferSize];

}  // namespace

const char* readLine(FILE* file) {
  int count = 0;
  while (count < kMaxLineLength) {
    const int c = getc_unlocked(file);
    if (c == '\n') {
      break;
    }
    // End of file is stored as its low byte (0xFF) like any other character; the length
    // limit alone ends a line, so reading past the end cannot run on.
    lineBuffer[count] = static_cast<char>(static_cast<unsigned char>(c));
    ++count;
  }
  lineBuffer[count] = '\0';
  return lineBuffer;
}

bool splitAtChar(const char* text, char* head, char* rest, char delimiter) {
  head[0] = '\0';
  rest[0] = '\0';
  if (text == nullptr) {
    return false;
  }
  size_t i = 0;
  for (; text[i] != '\0' && text[i] != delimiter; ++i) {
    head[i] = text[i];
  }
  head[i] = '\0';
  while (text[i] == delimiter && text[i] != '\0') {
    ++i;
  }
  std::strcpy(rest, text + i);
  return true;
}

bool readPpmHeader(FILE* file, int32_t& width, int32_t& height, int32_t& maxval) {
  char magic[kLineBufferSize];
  char remainder[kLineBufferSize];
  char widthText[kLineBufferSize];
  char secondRemainder[kLineBufferSize];
  char heightText[kLineBufferSize];
  char maxvalText[kLineBufferSize];

  const char* line = readLine(file);
  if (line[0] != 'P' || line[1] != '6') {
    std::printf("Error: only P6 format is supported\n");
    return false;
  }
  splitAtChar(line, magic, remainder, ' ');

  if (remainder[0] != '\0') {
    splitAtChar(remainder, widthText, secondRemainder, ' ');
    splitAtChar(secondRemainder, heightText, maxvalText, ' ');
    width = parseDecimal(widthText);
    height = parseDecimal(heightText);
    maxval = parseDecimal(maxvalText);
    return true;
  }

  splitAtChar(readLine(file), widthText, heightText, ' ');
  width = parseDecimal(widthText);
  height = parseDecimal(heightText);

  // Comments are recognised here only, between the dimensions and the maxval.
  line = readLine(file);
  while (line[0] == '#') {
    line = readLine(file);
  }
  maxval = parseDecimal(line);
  return true;
}

void readPpmPixels(FILE* file, int32_t width, int32_t height, int32_t* const* red,
                   int32_t* const* green, int32_t* const* blue) {
  static_assert(EOF == -1, "a read past the end must store -1");
  uint8_t chunk[3 * kPixelChunk];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x0 = 0; x0 < width; x0 += kPixelChunk) {
      const int32_t n = std::min(kPixelChunk, width - x0);
      const size_t got = std::fread(chunk, 1, 3 * static_cast<size_t>(n), file);
      for (int32_t i = 0; i < n; ++i) {
        const size_t at = 3 * static_cast<size_t>(i);
        red[y][x0 + i] = at < got ? chunk[at] : EOF;
        green[y][x0 + i] = at + 1 < got ? chunk[at + 1] : EOF;
        blue[y][x0 + i] = at + 2 < got ? chunk[at + 2] : EOF;
      }
    }
  }
}

void readPpmPixelRows(FILE* file, int32_t width, int32_t height, uint8_t* const* rows) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  if (rowBytes == 0) return;  // rows of no pixels are null
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = rows[y];
    const size_t got = std::fread(row, 1, rowBytes, file);
    // The low byte of the -1 that a read past the end yields.
    std::memset(row + got, 0xFF, rowBytes - got);
    for (size_t at = 0; at < rowBytes; at += 3) std::swap(row[at], row[at + 2]);
  }
}

}  // namespace zantro
