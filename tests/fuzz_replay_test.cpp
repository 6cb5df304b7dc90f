// Replays every input of the fuzz corpora (fuzz/corpus/<target>/) and every past finding
// (tests/data/fuzz/<target>/) through its target: each must end without a finding.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace zantro::fuzz {
namespace {

using Target = int (*)(const uint8_t*, size_t);

struct TargetCase {
  const char* name;
  Target run;
};

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') files.push_back(directory + "/" + entry->d_name);
    }
    closedir(dir);
  }
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FuzzReplay, EveryKnownInputEndsWithoutFinding) {
  const TargetCase& target = GetParam();
  std::vector<std::string> files = filesIn(std::string(ZANTRO_FUZZ_CORPUS_DIR) + "/" + target.name);
  ASSERT_FALSE(files.empty()) << "no corpus for " << target.name;
  for (const std::string& finding :
       filesIn(std::string(ZANTRO_FUZZ_FINDINGS_DIR) + "/" + target.name)) {
    files.push_back(finding);
  }
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // An exact-size copy, as the fuzzer passes its inputs, so that a read past the end is
    // caught under the sanitizers.
    std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    EXPECT_EQ(target.run(input.get(), bytes.size()), 0);
  }
}

const TargetCase kTargets[] = {
    {"decompress", &decompressTarget},
    {"roundtrip", &roundTripTarget},
    {"sequence", &sequenceTarget},
    {"frame", &frameTarget},
    {"framed", &framedTarget},
    {"push", &pushTarget},
    {"dense", &denseTarget},
#ifndef _WIN32
    // The image readers' targets open their bytes as a stream with fmemopen, which Windows
    // lacks.
    {"ppm", &ppmTarget},
    {"png", &pngTarget},
#endif
};

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro::fuzz
