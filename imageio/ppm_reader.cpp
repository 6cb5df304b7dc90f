#include "imageio/ppm_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "imageio/decimal.h"

namespace zantro {

namespace {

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

void readPpmPixelRows(FILE* file, int32_t width, int32_t height, uint8_t* rgb, size_t stride) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  if (rowBytes == 0) return;  // rows of no pixels are never read
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = rgb + stride * static_cast<size_t>(y);
    const size_t got = std::fread(row, 1, rowBytes, file);
    // The low byte of the -1 that a read past the end yields.
    std::memset(row + got, 0xFF, rowBytes - got);
  }
}

}  // namespace zantro
