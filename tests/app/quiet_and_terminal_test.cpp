// Two options through the real executable: --quiet leaves only the failure lines (and the
// reasons on standard error), and binary data is refused on a terminal, whether standard
// output or a path, unless --force is given.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/images.h"
#include "tests/app/run_zantro.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::bmpPixels;
using zantro::test::coderErrorFile;
using zantro::test::lineMatches;
using zantro::test::makeScratchDir;
using zantro::test::noisePixels;
using zantro::test::ppmFile;
using zantro::test::PseudoTerminal;
using zantro::test::readText;
using zantro::test::RunOptions;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::splitLines;
using zantro::test::writeBytes;

const char* const kBanner = "Program name: Zantro";
const char* const kRefused =
    "Binary data is not written to a terminal (use --force to write it anyway)";

void expectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(lineMatches(expected[i], actual[i])) << expected[i] << " vs " << actual[i];
  }
}

class Fixtures {
 protected:
  void makeFixtures() {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    pixels_ = noisePixels(40, 30, 7);
    writeBytes(dir_ / "in.ppm", ppmFile(40, 30, pixels_));
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "in.zan", "1"}).status, 0);
    const std::string good = readText(dir_ / "in.zan");
    writeBytes(dir_ / "damaged.zan", good.substr(0, good.size() / 2));
    writeBytes(dir_ / "coder.zan", coderErrorFile());
  }
  fs::path dir_;
  std::string pixels_;
};

struct QuietCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> lines;  // the whole of standard output
  std::string stderrText;
  const char* written = nullptr;  // a file the run must leave
};

std::ostream& operator<<(std::ostream& out, const QuietCase& c) { return out << c.name; }

class QuietTest : public testing::TestWithParam<QuietCase>, protected Fixtures {
 protected:
  void SetUp() override { makeFixtures(); }
  void TearDown() override { fs::remove_all(dir_); }
};

TEST_P(QuietTest, LeavesOnlyTheFailureLines) {
  const QuietCase& c = GetParam();
  const RunResult result = runZantro(dir_, c.args);
  EXPECT_EQ(result.status, c.status);
  expectLines(result.stdoutLines, c.lines);
  EXPECT_EQ(result.stderrText, c.stderrText);
  if (c.written != nullptr) {
    EXPECT_TRUE(fs::exists(dir_ / c.written));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuietTest,
    testing::Values(
        QuietCase{"Compress", {"c", "in.ppm", "out.zan", "0", "--quiet"}, 0, {}, "", "out.zan"},
        QuietCase{"Decompress", {"d", "in.zan", "out.bmp", "--quiet"}, 0, {}, "", "out.bmp"},
        QuietCase{"BeforeAnotherOption",
                  {"d", "in.zan", "out.bmp", "--quiet", "--force"},
                  0,
                  {},
                  "",
                  "out.bmp"},
        QuietCase{"MissingInput",
                  {"c", "missing.ppm", "out.zan", "0", "--quiet"},
                  1,
                  {"Failed to open in file missing.ppm", "Failed to compress file"},
                  "zantro: missing.ppm: No such file or directory\n"},
        QuietCase{"DamagedFile",
                  {"d", "damaged.zan", "out.bmp", "--quiet"},
                  1,
                  {"Compressed file is damaged or truncated", "Failed to decompress file"},
                  ""},
        QuietCase{"CoderError",
                  {"d", "coder.zan", "out.bmp", "--quiet"},
                  1,
                  {},
                  "\n\n -> Arithmetic coding error: invalid number of data symbols\n Execution "
                  "terminated!\n"},
        // --quiet is known even after an option that is refused.
        QuietCase{"AfterAnUnknownOption",
                  {"c", "in.ppm", "out.zan", "0", "--loud", "--quiet"},
                  1,
                  {"Unknown option --loud"},
                  ""},
        // Not an option of the job: the banner stays, since the option does not count.
        QuietCase{"WithoutEnoughArguments",
                  {"c", "in.ppm", "--quiet"},
                  1,
                  {kBanner, "Misformatted command string"},
                  ""}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

struct TerminalCase {
  const char* name;
  std::vector<std::string> args;  // "TTY" stands for the terminal's path
  bool force;
  // Standard output is the terminal, and then the report goes to standard error; otherwise
  // the terminal is reached by its path alone.
  bool onStandardOutput;
  const char* expected = nullptr;  // for a forced run, the file the terminal receives
  bool bmp = false;                // expected is compared by its pixels
};

std::ostream& operator<<(std::ostream& out, const TerminalCase& c) { return out << c.name; }

class TerminalTest : public testing::TestWithParam<TerminalCase>, protected Fixtures {
 protected:
  void SetUp() override {
    makeFixtures();
    ASSERT_EQ(runZantro(dir_, {"d", "in.zan", "in.bmp"}).status, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
};

TEST_P(TerminalTest, RefusesBinaryDataUnlessForced) {
  const TerminalCase& c = GetParam();
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path().empty()) << "no pseudo-terminal";
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(arg == "TTY" ? terminal.path() : arg);
  if (c.force) args.push_back("--force");
  RunOptions options;
  if (c.onStandardOutput) options.stdoutPath = terminal.path();
  terminal.startReading();
  const RunResult result = runZantro(dir_, args, options);
  const std::string received = terminal.finishReading();
  const bool compressing = args[0] == "c";
  if (!c.force) {
    EXPECT_EQ(result.status, 1);
    expectLines(c.onStandardOutput ? splitLines(result.stderrText) : result.stdoutLines,
                {kBanner, kRefused,
                 compressing ? "~Time for encoding *.### sec." : "~Time for decoding *.### sec.",
                 compressing ? "Failed to compress file" : "Failed to decompress file"});
    EXPECT_EQ(received, "");
    return;
  }
  EXPECT_EQ(result.status, 0) << result.stderrText;
  const std::string expected = readText(dir_ / c.expected);
  if (c.bmp) {
    EXPECT_EQ(bmpPixels(received), pixels_);
  } else {
    EXPECT_TRUE(received == expected) << received.size() << " bytes on the terminal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalTest,
    testing::Values(
        TerminalCase{"CompressToStandardOutput", {"c", "in.ppm", "-", "0"}, false, true},
        TerminalCase{"DecompressToStandardOutput", {"d", "in.zan", "-"}, false, true},
        TerminalCase{"CompressToTerminalPath", {"c", "in.ppm", "TTY", "0"}, false, false},
        TerminalCase{"DecompressToTerminalPath", {"d", "in.zan", "TTY"}, false, false},
        TerminalCase{"CompressForced", {"c", "in.ppm", "-", "1"}, true, true, "in.zan"},
        TerminalCase{
            "DecompressForcedToPath", {"d", "in.zan", "TTY"}, true, false, "in.bmp", true}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

}  // namespace
