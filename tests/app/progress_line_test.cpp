// The progress line of a run on an image of over 50 megapixels: on a terminal's standard
// error, rewritten in place and wiped before the report, whose lines stay as they are; never
// with --quiet, never on a pipe or file, never for a smaller image.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/images.h"
#include "tests/app/run_zantro.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::lineMatches;
using zantro::test::makeScratchDir;
using zantro::test::ppmFile;
using zantro::test::PseudoTerminal;
using zantro::test::RunOptions;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::writeBytes;

// Three rows of the widest image: 50.3 megapixels of one grey, which code in a moment.
constexpr int32_t kWidth = 16777216;
constexpr int32_t kHeight = 3;

struct ProgressCase {
  const char* name;
  std::vector<std::string> args;
  bool terminal;       // standard error is the terminal
  const char* shown;   // the line's verb, or nullptr for no line
};

class ProgressLineTest : public testing::TestWithParam<ProgressCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = makeScratchDir();
    const std::string grey(size_t{3} * kWidth * kHeight, '\x80');
    writeBytes(dir_ / "large.ppm", ppmFile(kWidth, kHeight, grey));
    writeBytes(dir_ / "small.ppm", ppmFile(64, 64, std::string(size_t{3} * 64 * 64, '\x80')));
    ASSERT_EQ(runZantro(dir_, {"c", "large.ppm", "large.zan", "0"}).status, 0);
    ASSERT_EQ(runZantro(dir_, {"c", "large.ppm", "framed.zan", "0", "--framed"}).status, 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static fs::path dir_;
};
fs::path ProgressLineTest::dir_;

TEST_P(ProgressLineTest, ShowsOnATerminalAloneAndLeavesTheReport) {
  const ProgressCase& c = GetParam();
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path().empty()) << "no pseudo-terminal";
  RunOptions options;
  if (c.terminal) options.stderrPath = terminal.path();
  terminal.startReading();
  const RunResult result = runZantro(dir_, c.args, options);
  const std::string received = terminal.finishReading();
  ASSERT_EQ(result.status, 0) << result.stderrText;
  const std::string& seen = c.terminal ? received : result.stderrText;
  if (c.shown == nullptr) {
    EXPECT_EQ(seen, "");
  } else {
    EXPECT_EQ(seen.rfind(std::string("\r") + c.shown + ": ", 0), 0u) << testing::PrintToString(seen);
    EXPECT_NE(seen.find("100%"), std::string::npos);
    // Wiped: it ends back at the start of a blank line.
    EXPECT_EQ(seen.substr(seen.size() - 26), "\r" + std::string(24, ' ') + "\r");
  }
  // The report is the run's own, line for line.
  const bool quiet = std::find(c.args.begin(), c.args.end(), "--quiet") != c.args.end();
  if (!quiet) {
    ASSERT_GE(result.stdoutLines.size(), 2u);
    EXPECT_EQ(result.stdoutLines[0], "Program name: Zantro");
    EXPECT_TRUE(lineMatches(c.args[0] == "c" ? "~Time for encoding *.### sec."
                                             : "~Time for decoding *.### sec.",
                            result.stdoutLines[1]))
        << result.stdoutLines[1];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressLineTest,
    testing::Values(
        ProgressCase{"CompressClassic", {"c", "large.ppm", "out.zan", "0"}, true, "Compressing"},
        ProgressCase{"CompressFramed", {"c", "large.ppm", "out.zan", "1", "--framed"}, true,
                     "Compressing"},
        ProgressCase{"DecompressClassic", {"d", "large.zan", "out.bmp"}, true, "Decompressing"},
        ProgressCase{"DecompressFramedToPpm", {"d", "framed.zan", "out.ppm"}, true,
                     "Decompressing"},
        ProgressCase{"QuietOnATerminal", {"c", "large.ppm", "out.zan", "0", "--quiet"}, true,
                     nullptr},
        ProgressCase{"OnAFile", {"c", "large.ppm", "out.zan", "0"}, false, nullptr},
        ProgressCase{"SmallImage", {"c", "small.ppm", "out.zan", "0"}, true, nullptr}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

}  // namespace
