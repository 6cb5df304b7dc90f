#pragma once
// Reader of binary PPM images (magic P6, one byte per sample). The header grammar is narrow:
// either the whole header on the first line, or the magic alone on the first line followed
// by a dimensions line, any number of '#' comment lines and a maxval line. Only the space
// character separates values. Header and pixels come through the same stream (the header a
// byte per read, the pixels in blocks), so the pixels begin right after the newline of the
// last header line.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zantro {

// Longest line readLine returns; a longer line comes back in pieces of this many characters.
constexpr int kMaxLineLength = 255;

// Reads the next line without its newline into the reader's one line buffer (valid until
// the next call) and returns it; never null. End of file reads as 0xFF bytes.
const char* readLine(FILE* file);

// Splits text at its first run of delimiters into head and rest. head and rest must each
// hold at least strlen(text) + 1 bytes. Returns false only when text is null.
bool splitAtChar(const char* text, char* head, char* rest, char delimiter);

// Parses the header. False (after printing "Error: only P6 format is supported\n" on
// standard output) when the first line does not begin with "P6"; the values are returned
// as converted, unchecked.
bool readPpmHeader(FILE* file, int32_t& width, int32_t& height, int32_t& maxval);

// Reads width x height pixels into rows of width x 3 bytes at rgb, stride bytes apart, each
// pixel red, green, blue as the file holds it. A read after the end of the stream stores
// 0xFF, the low byte of the end-of-file value.
void readPpmPixelRows(FILE* file, int32_t width, int32_t height, uint8_t* rgb, size_t stride);

}  // namespace zantro
