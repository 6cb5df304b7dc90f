#pragma once
// Scratch files for the targets that run the pipelines on paths: one private directory per
// process, in memory (/dev/shm) where the machine has it, removed when the process exits.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zantro::fuzz {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* base = std::getenv("ZANTRO_FUZZ_TMP");
    if (!make(base != nullptr ? base : "/dev/shm") && !make("/tmp")) std::abort();
  }
  ~ScratchDirectory() {
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') unlink((path_ + "/" + entry->d_name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  bool make(const std::string& base) {
    std::string pattern = base + "/zantro-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    return true;
  }

  std::string path_;
};

inline std::string scratchPath(const char* name) {
  static const ScratchDirectory directory;
  return directory.path() + "/" + name;
}

inline void writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

// The whole file, or false when it does not exist.
inline bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  uint8_t block[1 << 14];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  std::fclose(file);
  return true;
}

inline uint32_t readLittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Images above this are skipped by the decompression target (not by the product), so that
// each input runs in milliseconds; 300 x 300, an image of two blocks per plane, still fits.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 17;

// True for images of more than maxPixels pixels, and for images without pixels but with
// more rows or columns than that, whose row tables and loops alone would take the time.
constexpr bool fuzzImageTooLarge(int32_t width, int32_t height, int64_t maxPixels) {
  return int64_t{width} * height > maxPixels || width > maxPixels || height > maxPixels;
}

}  // namespace zantro::fuzz
