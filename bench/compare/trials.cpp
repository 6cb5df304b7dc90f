/*
 * Times one encode and decode of a peer codec and turns Zantro setting names into parameters. The
 * clock is read around the two calls, and the pixel comparison comes after the last reading.
 * Without COMPARE_WITH_ZANTRO, the stubs at the end report the library as absent and fail any
 * Zantro trial with a message.
 */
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
  // The result is filled in only once the round trip has matched; a failed trial leaves it
  // untouched.
  result.compressedBytes = encoded.size();
  result.encodeNs = middle - start;
  result.decodeNs = end - middle;
  return true;
}

// For zantro-2-t4 the rest is "2-t4": level 2, and 4 threads from its last character. zantro-1
// gives level 1 and one thread, while zantro-0-t5 fails the range check. The setting may already
// be overwritten when false is returned, so use it only after true.
bool zantroSetting(const std::string& settingName, ZantroSetting& setting) {
  const std::string prefix = "zantro-";
  if (settingName.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = settingName.substr(prefix.size());
  if (rest == "dense") {
    setting = ZantroSetting{0, 1, true};
    return zantroDenseLinked();
  }
  if (rest.size() != 1 && !(rest.size() == 4 && rest.compare(1, 2, "-t") == 0)) return false;
  setting.level = rest[0] - '0';
  setting.threads = rest.size() == 1 ? 1 : rest[3] - '0';
  setting.dense = false;
  return setting.level >= 0 && setting.level <= 2 && setting.threads >= 1 &&
         setting.threads <= kZantroMaxBenchThreads;
}

#ifndef COMPARE_WITH_ZANTRO
bool zantroLinked() { return false; }
bool zantroDenseLinked() { return false; }

bool runZantroTrial(const ZantroSetting&, const RgbImage&, TrialResult&, std::string& error) {
  error = "this driver was built without the Zantro codec (COMPARE_WITH_ZANTRO=OFF)";
  return false;
}
#endif
