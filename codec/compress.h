#pragma once
#include <cstdint>

namespace zantro {

// Compresses the PPM image at inputPath into outputPath at level 0, 1 or 2. On success
// ratio is raw pixel bytes per byte of the compressed file (0.0 when its size is unknown).
// On failure it has printed its one line on standard output and returns false.
bool compressImage(const char* inputPath, const char* outputPath, double& ratio, int32_t level);

}  // namespace zantro
