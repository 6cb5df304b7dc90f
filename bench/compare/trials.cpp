/*
 * Times one encode and one decode through a peer codec and hands back figures only when the
 * decoded image matches the source; it also turns Zantro setting names into a level and thread
 * count, and without COMPARE_WITH_ZANTRO supplies Zantro calls that report failure.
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
  // The && keeps decode from running on the output of a failed encode.
  bool decodedOk = encodedOk && codec.decode(encoded, decoded, error);
  int64_t end = nowNs();
  if (!decodedOk) return false;
  // Compared after the last clock reading, so the check adds nothing to decodeNs.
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

bool zantroSetting(const std::string& settingName, int& level, int& threads) {
  const std::string prefix = "zantro-";
  if (settingName.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = settingName.substr(prefix.size());
  // For example, zantro-2-t4 leaves "2-t4": four characters with "-t" at index 1, giving level 2
  // and 4 threads.
  if (rest.size() != 1 && !(rest.size() == 4 && rest.compare(1, 2, "-t") == 0)) return false;
  level = rest[0] - '0';
  threads = rest.size() == 1 ? 1 : rest[3] - '0';
  // The range test also refuses non-digits: 'x' - '0' is 72. Both outputs are already written by
  // then, so use them only on true.
  return level >= 0 && level <= 2 && threads >= 1 && threads <= kZantroMaxBenchThreads;
}

#ifndef COMPARE_WITH_ZANTRO
bool zantroLinked() { return false; }

bool runZantroTrial(int, int, const RgbImage&, TrialResult&, std::string& error) {
  error = "this driver was built without the Zantro codec (COMPARE_WITH_ZANTRO=OFF)";
  return false;
}
#endif
