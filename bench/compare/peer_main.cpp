// peer: the comparison driver.
//   peer list                                   settings this build can run, with descriptions
//   peer encode <setting> in.ppm out            one encode, file to file (whole-process timing)
//   peer decode <setting> in out.ppm            one decode, file to file
//   peer same <a> <b>                           exit 0 when two PPM/BMP files hold the same pixels
//   peer bench in.ppm <repeats> <setting>...
//       in-process timing: the settings run round-robin, <repeats> times; one line per setting:
//       <setting> <raw bytes> <compressed bytes> <best encode ns> <best decode ns>
// Every failure, a round trip that differs included, prints one line on stderr and exits 1.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_files.h"
#include "peer_codecs.h"
#include "trials.h"

namespace {

// Does not return, so code after a failed check may rely on the condition that was checked.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "peer: %s\n", message.c_str());
  std::exit(1);
}

// The reference points into the static table and stays valid for the whole run.
const PeerCodec& peerOrFail(const std::string& name) {
  const PeerCodec* codec = findPeerCodec(name);
  if (!codec) fail("unknown codec setting '" + name + "' (see peer list)");
  return *codec;
}

// Zantro's settings are not rows of peerCodecs(), so their names are spelled out here and must
// stay in step with what zantroSetting parses. Name and description are separated by a tab.
int listSettings() {
  if (zantroLinked()) {
    for (int level = 0; level <= 2; ++level) {
      std::printf("zantro-%d\tZantro level %d, zantro_encode_ex / zantro_decode_ex (libzantro's C API), one thread\n",
                  level, level);
      // Starts at 2 because one thread is the plain zantro-<level> name. With a maximum of 4
      // threads, each level lists four names: zantro-0, zantro-0-t2, zantro-0-t3 and zantro-0-t4.
      for (int threads = 2; threads <= kZantroMaxBenchThreads; ++threads)
        std::printf("zantro-%d-t%d\tZantro level %d, zantro_encode_ex / zantro_decode_ex with options.threads = %d\n",
                    level, threads, level, threads);
    }
    if (zantroDenseLinked())
      std::printf("zantro-dense\tZantro dense strips: a framed file at level 0 with options.strip_coding dense, "
                  "zantro_encode_ex / zantro_decode_ex, one thread\n");
  }
  for (const PeerCodec& codec : peerCodecs()) std::printf("%s\t%s\n", codec.name, codec.description);
  return 0;
}

// Looks only in the peer table, so Zantro names are refused here and in decodeOne; they work in
// bench. The setting is resolved before the input is read.
int encodeOne(const std::string& setting, const std::string& in, const std::string& out) {
  const PeerCodec& codec = peerOrFail(setting);
  RgbImage image;
  std::vector<uint8_t> encoded;
  std::string error;
  // The steps run from left to right and stop at the first failure, so error holds that step's
  // message and no output is written after a failed encode.
  if (!readPpm(in, image, error) || !codec.encode(image, codec.setting, encoded, error) ||
      !writeFile(out, encoded, error))
    fail(error);
  return 0;
}

int decodeOne(const std::string& setting, const std::string& in, const std::string& out) {
  const PeerCodec& codec = peerOrFail(setting);
  std::vector<uint8_t> encoded;
  RgbImage image;
  std::string error;
  if (!readFile(in, encoded, error) || !codec.decode(encoded, image, error) || !writePpm(out, image, error))
    fail(error);
  return 0;
}

int samePixels(const std::string& a, const std::string& b) {
  RgbImage first, second;
  std::string error;
  if (!readAnyImage(a, first, error) || !readAnyImage(b, second, error)) fail(error);
  std::string difference = compareImages(first, second);
  if (!difference.empty()) fail(b + " differs from " + a + ": " + difference);
  return 0;
}

// Each trial checks its own round trip, and any failure ends the whole run. Results are printed
// after the last repeat, so a failed run leaves no partial table on stdout.
int bench(const std::string& ppmPath, int repeats, const std::vector<std::string>& names) {
  RgbImage image;
  std::string error;
  if (!readPpm(ppmPath, image, error)) fail(error);
  std::vector<TrialResult> best(names.size());
  ZantroSetting zantro;
  // Checks every name before the first trial, so a mistyped last setting does not surface after
  // minutes of timing. peerOrFail is called here only for its exit on an unknown name.
  for (const std::string& name : names)
    if (!zantroSetting(name, zantro)) peerOrFail(name);
  // Repeats are the outer loop, so settings A and B run as A B A B, and a slow spell of the
  // machine is spread over the settings instead of falling on one.
  for (int repeat = 0; repeat < repeats; ++repeat) {
    for (size_t i = 0; i < names.size(); ++i) {
      TrialResult trial;
      bool ok = zantroSetting(names[i], zantro) ? runZantroTrial(zantro, image, trial, error)
                                                 : runPeerTrial(peerOrFail(names[i]), image, trial, error);
      if (!ok) fail(ppmPath + ": " + error);
      if (repeat == 0) {
        best[i] = trial;
      } else {
        // A setting must give the same size each time, since a single size is reported beside the
        // best times.
        if (trial.compressedBytes != best[i].compressedBytes) fail(names[i] + " gave two different sizes");
        // The two minima are independent and may come from different repeats: trials of 10 and 9
        // ns, then 12 and 7 ns, report 10 and 7.
        best[i].encodeNs = std::min(best[i].encodeNs, trial.encodeNs);
        best[i].decodeNs = std::min(best[i].decodeNs, trial.decodeNs);
      }
    }
  }
  for (size_t i = 0; i < names.size(); ++i)
    std::printf("%s %zu %zu %lld %lld\n", names[i].c_str(), image.rawBytes(), best[i].compressedBytes,
                static_cast<long long>(best[i].encodeNs), static_cast<long long>(best[i].decodeNs));
  return 0;
}

void usage() {
  std::fprintf(stderr,
               "usage: peer list\n"
               "       peer encode <setting> in.ppm out\n"
               "       peer decode <setting> in out.ppm\n"
               "       peer same <a.ppm|a.bmp> <b.ppm|b.bmp>\n"
               "       peer bench in.ppm <repeats> <setting>...\n");
  // Wrong usage exits with 2, which a script can tell from the 1 that fail gives.
  std::exit(2);
}

}  // namespace

// Each mode also requires its argument count, so a known mode with too few or too many arguments
// falls through to usage, which exits.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) usage();
  const std::string& mode = args[0];
  if (mode == "list" && args.size() == 1) return listSettings();
  if (mode == "encode" && args.size() == 4) return encodeOne(args[1], args[2], args[3]);
  if (mode == "decode" && args.size() == 4) return decodeOne(args[1], args[2], args[3]);
  if (mode == "same" && args.size() == 3) return samePixels(args[1], args[2]);
  if (mode == "bench" && args.size() >= 4) {
    // atoi gives 0 for text that does not start with a number, so the check below refuses such
    // text as well as 0 and negative counts.
    int repeats = std::atoi(args[2].c_str());
    if (repeats < 1) fail("repeats must be at least 1");
    return bench(args[1], repeats, std::vector<std::string>(args.begin() + 3, args.end()));
  }
  usage();
}
