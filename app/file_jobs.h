#pragma once
// The command's two jobs between files: each reads its input, runs the library on it in
// memory and writes its output, printing at most one line of its own on a failure.

#include <cstdint>

namespace zantro::app {

// Compresses the PPM image at inputPath into outputPath at level. On success ratio is raw
// pixel bytes per byte written.
bool compressFile(const char* inputPath, const char* outputPath, int32_t level, double& ratio);

// Restores the compressed file at inputPath as a 24-bit BMP at outputPath, which is created
// only after the whole image has been decoded.
bool decompressFile(const char* inputPath, const char* outputPath);

}  // namespace zantro::app
