// Zantro in process through its public C API, memory to memory like the peers: the clock
// covers zantro_encode (which allocates its output) and, for decoding, zantro_read_info, the
// output image's allocation and zantro_decode; the _ex calls, with options.threads. Dense strips
// are timed once the library has them (its header defines ZANTRO_CODING_DENSE): a framed file
// at level 0 with options.strip_coding, the default strips.
#include <string>

#include "trials.h"
#include "zantro/zantro.h"

bool zantroLinked() { return true; }

#ifdef ZANTRO_CODING_DENSE
bool zantroDenseLinked() { return true; }
#else
bool zantroDenseLinked() { return false; }
#endif

bool runZantroTrial(const ZantroSetting& chosen, const RgbImage& image, TrialResult& result, std::string& error) {
  const int level = chosen.level;
  const std::string setting = std::string(chosen.dense ? "zantro dense strips" : "zantro") + " level " +
                              std::to_string(level) + " on " + std::to_string(chosen.threads) + " threads";
  zantro_options options;
  zantro_options_init(&options);
  options.threads = chosen.threads;
#ifdef ZANTRO_CODING_DENSE
  if (chosen.dense) {
    options.form = ZANTRO_FORM_FRAMED;
    options.strip_coding = ZANTRO_CODING_DENSE;
  }
#endif
  const size_t stride = size_t(image.width) * 3;
  uint8_t* encoded = nullptr;
  size_t encodedSize = 0;
  RgbImage decoded;
  zantro_info info{};
  int64_t start = nowNs();
  zantro_status status = zantro_encode_ex(image.pixels.data(), stride, int32_t(image.width), int32_t(image.height),
                                          level, &options, &encoded, &encodedSize, nullptr);
  int64_t middle = nowNs();
  const bool encodedOk = status == ZANTRO_OK;
  if (encodedOk) status = zantro_read_info_ex(encoded, encodedSize, &options, &info);
  if (encodedOk && status == ZANTRO_OK) {
    decoded.width = uint32_t(info.width);
    decoded.height = uint32_t(info.height);
    decoded.pixels.resize(decoded.rawBytes());
    status = zantro_decode_ex(encoded, encodedSize, decoded.pixels.data(), stride, &options, nullptr);
  }
  int64_t end = nowNs();
  zantro_free(encoded);
  if (status != ZANTRO_OK) {
    error = setting + (encodedOk ? " decoding" : " encoding") + " failed: " + zantro_status_text(status);
    return false;
  }
  std::string difference = compareImages(image, decoded);
  if (!difference.empty()) {
    error = "round trip of " + setting + " differs: " + difference;
    return false;
  }
  result.compressedBytes = encodedSize;
  result.encodeNs = middle - start;
  result.decodeNs = end - middle;
  return true;
}
