#pragma once

namespace zantro {

// Restores the compressed file at inputPath as a 24-bit BMP at outputPath. The BMP is
// created only after every record has been read. False on any failure.
bool decompressImage(const char* inputPath, const char* outputPath);

}  // namespace zantro
