#include "imageio/ppm_reader.h"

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

void readPpmPixels(FILE* file, int32_t width, int32_t height, int32_t* const* red,
                   int32_t* const* green, int32_t* const* blue) {
  static_assert(EOF == -1, "a read past the end must store -1");
  for (int32_t y = 0; y < height; ++y) {
    int32_t* redRow = red[y];
    int32_t* greenRow = green[y];
    int32_t* blueRow = blue[y];
    for (int32_t x = 0; x < width; ++x) {
      redRow[x] = getc_unlocked(file);
      greenRow[x] = getc_unlocked(file);
      blueRow[x] = getc_unlocked(file);
    }
  }
}

}  // namespace zantro
