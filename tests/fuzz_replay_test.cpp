// Replays every input of the fuzz corpora (fuzz/corpus/<target>/) and every past finding
// (tests/data/fuzz/<target>/) through its target: each must end without a finding.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/temp_files.h"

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

class FuzzReplay : public ::testing::TestWithParam<TargetCase> {
 protected:
  static void SetUpTestSuite() { routeCodecErrors(); }
  static void TearDownTestSuite() { setCodecErrorHandler(nullptr); }
};

TEST_P(FuzzReplay, EveryKnownInputEndsWithoutFinding) {
  const TargetCase& target = GetParam();
  std::vector<std::string> files = filesIn(std::string(ZANTRO_FUZZ_CORPUS_DIR) + "/" + target.name);
  for (const std::string& finding :
       filesIn(std::string(ZANTRO_FUZZ_FINDINGS_DIR) + "/" + target.name)) {
    files.push_back(finding);
  }
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(TargetCase{"decompress", &decompressTarget},
                                           TargetCase{"roundtrip", &roundTripTarget},
                                           TargetCase{"sequence", &sequenceTarget},
                                           TargetCase{"frame", &frameTarget}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro::fuzz
