// d from a pipe, which goes through the library's push decoder: every file gives the report,
// status and output that the same file gives from a regular file, for both forms, sound,
// truncated, damaged or over the pixel limit, to a BMP, a PNG or standard output; and a
// failure leaves an existing output as it was.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/app/run_zantro.h"

namespace zantro::test {
namespace {

std::string ppm(int width, int height) {
  std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int i = 0; i < width * height * 3; ++i) {
    text += static_cast<char>((i * 37 + i / 7 + (i / 301) * 5) & 0xFF);
  }
  return text;
}

struct StreamCase {
  const char* name;
  const char* input;  // made in SetUp
  std::vector<std::string> extra;
  const char* output;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamDecodeTest : public testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    writeBytes(dir_ / "in.ppm", ppm(120, 70));
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "classic.zan", "1"}).status, 0);
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "framed.zan", "2", "--framed", "--strip-rows=16"})
                  .status,
              0);
    const std::string framed = readText(dir_ / "framed.zan");
    const std::string classic = readText(dir_ / "classic.zan");
    writeBytes(dir_ / "framed-cut.zan", framed.substr(0, framed.size() / 2));
    writeBytes(dir_ / "classic-cut.zan", classic.substr(0, classic.size() - 1));
    writeBytes(dir_ / "framed-tail.zan", framed + "x");
    // The last byte before the index: the last strip's check.
    std::string damaged = framed;
    damaged[damaged.size() - 24 - (16 + 4 + 12 * 5) - 1] ^= 0x10;
    writeBytes(dir_ / "framed-check.zan", damaged);
    writeBytes(dir_ / "empty.zan", "");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(StreamDecodeTest, APipeGivesWhatAFileGives) {
  const StreamCase& c = GetParam();
  const std::string output = c.output;
  const bool toStdout = output == "-";
  std::vector<std::string> fromFile = {"d", c.input, toStdout ? "-" : "file." + output};
  std::vector<std::string> fromPipe = {"d", "-", toStdout ? "-" : "pipe." + output};
  fromFile.insert(fromFile.end(), c.extra.begin(), c.extra.end());
  fromPipe.insert(fromPipe.end(), c.extra.begin(), c.extra.end());
  // An existing output that a failure must leave alone.
  if (!toStdout) writeBytes(dir_ / ("pipe." + output), "old");

  RunOptions fileOptions;
  fileOptions.stdoutPipe = toStdout;
  const RunResult want = runZantro(dir_, fromFile, fileOptions);
  RunOptions pipeOptions;
  pipeOptions.stdinPipe = true;
  pipeOptions.stdinBytes = readText(dir_ / c.input);
  pipeOptions.stdoutPipe = toStdout;
  const RunResult got = runZantro(dir_, fromPipe, pipeOptions);

  EXPECT_EQ(got.status, want.status) << got.stdoutText << got.stderrText;
  // The report goes to standard error when the data goes to standard output.
  const std::vector<std::string> wantReport =
      toStdout ? splitLines(want.stderrText) : want.stdoutLines;
  const std::vector<std::string> gotReport = toStdout ? splitLines(got.stderrText) : got.stdoutLines;
  EXPECT_EQ(toStdout ? "" : got.stderrText, toStdout ? "" : want.stderrText);
  ASSERT_EQ(gotReport.size(), wantReport.size()) << testing::PrintToString(gotReport);
  for (size_t i = 0; i < gotReport.size(); ++i) {
    // Time lines differ in their figures alone.
    if (gotReport[i].rfind("Time for", 0) == 0) continue;
    EXPECT_EQ(gotReport[i], wantReport[i]);
  }
  if (toStdout) {
    EXPECT_EQ(got.stdoutText, want.stdoutText);
  } else if (want.status == 0) {
    EXPECT_EQ(readText(dir_ / ("pipe." + output)), readText(dir_ / ("file." + output)));
  } else {
    EXPECT_EQ(readText(dir_ / ("pipe." + output)), "old");
  }
  EXPECT_TRUE(hiddenFiles(dir_).empty()) << testing::PrintToString(hiddenFiles(dir_));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StreamDecodeTest,
    testing::Values(
        StreamCase{"Framed", "framed.zan", {}, "bmp"},
        StreamCase{"FramedOnThreads", "framed.zan", {"--threads=4"}, "bmp"},
        StreamCase{"FramedToPpm", "framed.zan", {}, "ppm"},
        StreamCase{"FramedToPng", "framed.zan", {}, "png"},
        StreamCase{"FramedToStandardOutput", "framed.zan", {}, "-"},
        StreamCase{"Classic", "classic.zan", {}, "bmp"},
        StreamCase{"ClassicToStandardOutput", "classic.zan", {}, "-"},
        StreamCase{"FramedTruncated", "framed-cut.zan", {}, "bmp"},
        StreamCase{"FramedWithABytePastItsEnd", "framed-tail.zan", {}, "bmp"},
        StreamCase{"ClassicTruncated", "classic-cut.zan", {}, "bmp"},
        StreamCase{"FramedFailingItsCheck", "framed-check.zan", {}, "bmp"},
        StreamCase{"FramedOverTheLimit", "framed.zan", {"--max-pixels=8399"}, "bmp"},
        StreamCase{"FramedAtTheLimit", "framed.zan", {"--max-pixels=8400"}, "bmp"},
        StreamCase{"ClassicOverTheLimit", "classic.zan", {"--max-pixels=100"}, "bmp"},
        StreamCase{"Nothing", "empty.zan", {}, "bmp"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantro::test
