#include "trials.h"

#include <chrono>

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool runPeerTrial(const PeerCodec& codec, const RgbImage& image, TrialResult& result, std::string& error) {
  std::vector<uint8_t> encoded;
  RgbImage decoded;
  int64_t start = nowNs();
  bool encodedOk = codec.encode(image, codec.setting, encoded, error);
  int64_t middle = nowNs();
  bool decodedOk = encodedOk && codec.decode(encoded, decoded, error);
  int64_t end = nowNs();
  if (!decodedOk) return false;
  std::string difference = compareImages(image, decoded);
  if (!difference.empty()) {
    error = std::string("round trip of ") + codec.name + " differs: " + difference;
    return false;
  }
  result.compressedBytes = encoded.size();
  result.encodeNs = middle - start;
  result.decodeNs = end - middle;
  return true;
}

int zantroLevel(const std::string& settingName) {
  const std::string prefix = "zantro-";
  if (settingName.size() != prefix.size() + 1 || settingName.compare(0, prefix.size(), prefix) != 0) return -1;
  char digit = settingName.back();
  return digit >= '0' && digit <= '2' ? digit - '0' : -1;
}

#ifndef COMPARE_WITH_ZANTRO
bool zantroLinked() { return false; }

bool runZantroTrial(int, const RgbImage&, TrialResult&, std::string& error) {
  error = "this driver was built without the Zantro codec (COMPARE_WITH_ZANTRO=OFF)";
  return false;
}
#endif
