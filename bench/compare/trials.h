#pragma once
// One timed encode and decode of an image with one codec setting, the round trip checked.

#include <cstdint>
#include <string>

#include "image_files.h"
#include "peer_codecs.h"

struct TrialResult {
  size_t compressedBytes = 0;
  int64_t encodeNs = 0;
  int64_t decodeNs = 0;
};

int64_t nowNs();

// Memory to memory: the clock covers the library calls and their output buffers only.
bool runPeerTrial(const PeerCodec& codec, const RgbImage& image, TrialResult& result, std::string& error);

// Zantro through its public C API, memory to memory as runPeerTrial times the peers. Zantro's
// settings are zantro-<level> (one thread), zantro-<level>-t<threads>, and zantro-dense (a framed
// file of dense strips at level 0, one thread) when the library has dense strips; zantroSetting
// is false for any other name. zantroLinked is false when the driver was built without the
// library, zantroDenseLinked when the library has no dense strips.
constexpr int kZantroMaxBenchThreads = 4;
struct ZantroSetting {
  int level = 0;
  int threads = 1;
  bool dense = false;
};
bool zantroSetting(const std::string& settingName, ZantroSetting& setting);
bool zantroLinked();
bool zantroDenseLinked();
bool runZantroTrial(const ZantroSetting& setting, const RgbImage& image, TrialResult& result, std::string& error);
