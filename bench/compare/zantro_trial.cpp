#include <cstdio>

#include "codec/compress.h"
#include "codec/decompress.h"
#include "trials.h"

bool zantroLinked() { return true; }

bool runZantroTrial(int level, const std::string& ppmPath, const RgbImage& image, const std::string& workDir,
                    TrialResult& result, std::string& error) {
  std::string packed = workDir + "/inprocess.zan";
  std::string restored = workDir + "/inprocess.bmp";
  double ratio = 0.0;
  int64_t start = nowNs();
  bool compressed = zantro::compressImage(ppmPath.c_str(), packed.c_str(), ratio, level);
  int64_t middle = nowNs();
  bool decompressed = compressed && zantro::decompressImage(packed.c_str(), restored.c_str());
  int64_t end = nowNs();
  std::fflush(stdout);
  if (!decompressed) {
    error = std::string("zantro level ") + std::to_string(level) + (compressed ? " decompression" : " compression") +
            " failed on " + ppmPath;
    return false;
  }
  std::vector<uint8_t> bytes;
  RgbImage decoded;
  if (!readFile(packed, bytes, error) || !readBmp(restored, decoded, error)) return false;
  std::string difference = compareImages(image, decoded);
  if (!difference.empty()) {
    error = "round trip of zantro level " + std::to_string(level) + " differs: " + difference;
    return false;
  }
  result.compressedBytes = bytes.size();
  result.encodeNs = middle - start;
  result.decodeNs = end - middle;
  std::remove(packed.c_str());
  std::remove(restored.c_str());
  return true;
}
