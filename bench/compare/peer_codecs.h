#pragma once
// The peer codec settings the comparison runs, each a memory-to-memory encoder and decoder.
// Every setting is lossless; the ones named -mt or -t4 use the library's threads, the others
// run on the calling thread alone.

#include <cstdint>
#include <string>
#include <vector>

#include "image_files.h"

using EncodeFn = bool (*)(const RgbImage& image, int setting, std::vector<uint8_t>& out, std::string& error);
using DecodeFn = bool (*)(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);

struct PeerCodec {
  const char* name;         // the setting's name on the command line and in the tables
  const char* description;  // how the library is driven, for the report
  EncodeFn encode;
  DecodeFn decode;
  int setting;              // passed to encode: a level, method, effort or flag
  bool threaded = false;    // uses more than the calling thread
};

// libjxl's setting: the effort, and the threads of its runner (0: none).
constexpr int jxlSetting(int effort, int threads) { return effort + 100 * threads; }

const std::vector<PeerCodec>& peerCodecs();
const PeerCodec* findPeerCodec(const std::string& name);

bool encodeCharls(const RgbImage& image, int colourTransform, std::vector<uint8_t>& out, std::string& error);
bool decodeCharls(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
bool encodePng(const RgbImage& image, int zlibLevel, std::vector<uint8_t>& out, std::string& error);
bool decodePng(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
bool encodeWebp(const RgbImage& image, int preset, std::vector<uint8_t>& out, std::string& error);
bool decodeWebp(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
bool encodeWebpThreaded(const RgbImage& image, int preset, std::vector<uint8_t>& out, std::string& error);
bool decodeWebpThreaded(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
bool encodeJxl(const RgbImage& image, int effort, std::vector<uint8_t>& out, std::string& error);
bool decodeJxl(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
bool decodeJxlFourThreads(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
bool encodeQoi(const RgbImage& image, int unused, std::vector<uint8_t>& out, std::string& error);
bool decodeQoi(const std::vector<uint8_t>& in, RgbImage& image, std::string& error);
