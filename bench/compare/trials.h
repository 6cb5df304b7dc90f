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

// Zantro at a level on a number of threads through its public C API, memory to memory as
// runPeerTrial times the peers. Zantro's settings are zantro-<level> (one thread) and
// zantro-<level>-t<threads>; zantroSetting is false for any other name. zantroLinked is false
// when the driver was built without the library.
constexpr int kZantroMaxBenchThreads = 4;
bool zantroSetting(const std::string& settingName, int& level, int& threads);
bool zantroLinked();
bool runZantroTrial(int level, int threads, const RgbImage& image, TrialResult& result, std::string& error);
