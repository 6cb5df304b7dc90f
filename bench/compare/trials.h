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

// File to file inside workDir (a tmpfs): the clock covers compressImage and decompressImage,
// which read and write their files themselves. level < 0 when the codec is not linked in.
int zantroLevel(const std::string& settingName);
bool zantroLinked();
bool runZantroTrial(int level, const std::string& ppmPath, const RgbImage& image, const std::string& workDir,
                    TrialResult& result, std::string& error);
