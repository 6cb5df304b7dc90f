// The command's framed spellings: c --framed at every level writes the same bytes from a file
// and from a pipe at every thread count and strip height; d restores it; t reports each file
// on a line and fails on damage; c 0 --dense writes a version-2 file of dense strips the same
// every way, which t names and d restores; options that do not fit are refused before
// anything is written; --help lists the new forms after the usage lines, which stay as they
// are.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/run_zantro.h"

namespace zantro::test {
namespace {

// The samples follow a fixed formula, so a second call with the same size gives the bytes already
// in in.ppm, which the pipe runs rely on. Sample 1 is 37; sample 7 is 259 + 1 = 260, which the
// mask cuts to 4.
std::string ppm(int width, int height) {
  std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int i = 0; i < width * height * 3; ++i) text += static_cast<char>((i * 37 + i / 7) & 0xFF);
  return text;
}

class FramedCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    // Nine rows split unevenly into strips of 4 (4 + 4 + 1) and evenly into strips of 3, so the
    // tests cover a short last strip and full ones.
    writeBytes(dir_ / "in.ppm", ppm(40, 9));
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runZantro(dir_, args, options);
  }

  fs::path dir_;
};

// The run without --threads sets the reference file, and each other way of making it must match
// byte for byte. The decoded BMP is then compared with the one from the classic format at the same
// level.
TEST_F(FramedCommandTest, WritesTheSameFramedFileEveryWayAndRestoresIt) {
  // SCOPED_TRACE adds the level to any failure inside the loop.
  for (const char* level : {"0", "1", "2"}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(run({"c", "in.ppm", "classic.zan", level}).status, 0);
    ASSERT_EQ(run({"d", "classic.zan", "classic.bmp"}).status, 0);
    const RunResult made = run({"c", "in.ppm", "out.zan", level, "--framed", "--strip-rows=4"});
    ASSERT_EQ(made.status, 0) << made.stdoutText;
    expectReport(made.stdoutLines, {kEncodingTime, kRatio});
    const std::string framed = readText(dir_ / "out.zan");
    // Fatal, because the next line reads the first byte.
    ASSERT_FALSE(framed.empty());
    EXPECT_EQ(static_cast<uint8_t>(framed[0]), 0x89);
    // The first set spells out its type, which gives the braced list its element type, and the
    // others convert to it. --threads=0 is a valid value, and the third set adds a stray operand x
    // that must change nothing.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--threads=1"}, {"--threads=0"}, {"--threads=3", "x"}}) {
      std::vector<std::string> args = {"c", "in.ppm", "again.zan", level, "--framed",
                                       "--strip-rows=4"};
      args.insert(args.end(), extra.begin(), extra.end());
      ASSERT_EQ(run(args).status, 0);
      EXPECT_EQ(readText(dir_ / "again.zan"), framed);
    }
    // Through a pipe the command gets the image as a stream, with no file size to plan the strips
    // from.
    RunOptions fromPipe;
    fromPipe.stdinPipe = true;
    fromPipe.stdinBytes = ppm(40, 9);
    ASSERT_EQ(run({"c", "-", "piped.zan", level, "--framed", "--strip-rows=4"}, fromPipe).status,
              0);
    EXPECT_EQ(readText(dir_ / "piped.zan"), framed);
    const RunResult restored = run({"d", "out.zan", "out.bmp", "--threads=2"});
    ASSERT_EQ(restored.status, 0) << restored.stdoutText;
    expectReport(restored.stdoutLines, {kDecodingTime, kDecompressed});
    EXPECT_EQ(readText(dir_ / "out.bmp"), readText(dir_ / "classic.bmp"));
  }
}

// --dense is given here without --framed and still takes --strip-rows. The second set below adds
// --framed, which must leave the bytes as they are.
TEST_F(FramedCommandTest, DenseWritesTheSameFileEveryWayAndRestoresIt) {
  ASSERT_EQ(run({"c", "in.ppm", "classic.zan", "0"}).status, 0);
  ASSERT_EQ(run({"d", "classic.zan", "classic.bmp"}).status, 0);
  const RunResult made = run({"c", "in.ppm", "dense.zan", "0", "--dense", "--strip-rows=3"});
  ASSERT_EQ(made.status, 0) << made.stdoutText;
  expectReport(made.stdoutLines, {kEncodingTime, kRatio});
  const std::string dense = readText(dir_ / "dense.zan");
  // Guards the read of byte 8 below.
  ASSERT_GT(dense.size(), 9u);
  EXPECT_EQ(static_cast<uint8_t>(dense[8]), 2);  // major version 2
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--threads=1"}, {"--threads=4", "--framed"}}) {
    std::vector<std::string> args = {"c", "in.ppm", "again.zan", "0", "--dense", "--strip-rows=3"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(readText(dir_ / "again.zan"), dense);
  }
  RunOptions fromPipe;
  fromPipe.stdinPipe = true;
  fromPipe.stdinBytes = ppm(40, 9);
  ASSERT_EQ(run({"c", "-", "piped.zan", "0", "--dense", "--strip-rows=3"}, fromPipe).status, 0);
  EXPECT_EQ(readText(dir_ / "piped.zan"), dense);
  const RunResult tested = run({"t", "dense.zan"});
  EXPECT_EQ(tested.status, 0);
  expectReport(tested.stdoutLines,
               {"dense.zan: framed file 2.0, 40 x 9, level 0, 3 dense strips of 3 rows: OK"});
  ASSERT_EQ(run({"d", "dense.zan", "dense.bmp", "--threads=2"}).status, 0);
  // Dense strips change the coding and not the pixels, so the BMP must equal the one from the
  // classic level 0 file.
  EXPECT_EQ(readText(dir_ / "dense.bmp"), readText(dir_ / "classic.bmp"));
}

TEST_F(FramedCommandTest, TestsEachFileOnItsOwnLine) {
  ASSERT_EQ(run({"c", "in.ppm", "framed.zan", "1", "--framed", "--strip-rows=3"}).status, 0);
  ASSERT_EQ(run({"c", "in.ppm", "classic.zan", "2"}).status, 0);
  const RunResult good = run({"t", "framed.zan", "classic.zan", "--threads=2"});
  EXPECT_EQ(good.status, 0);
  expectReport(good.stdoutLines,
               {"framed.zan: framed file 1.0, 40 x 9, level 1, 3 strips of 3 rows: OK",
                "classic.zan: classic file, 40 x 9, level 2: OK (no checksum: decoded only)"});
  EXPECT_EQ(good.stderrText, "");

  // The second strip's check loses a bit: t and d name the strip; nothing is written.
  std::string damaged = readText(dir_ / "framed.zan");
  const std::string bytes = damaged;
  // Reads n bytes at an offset as a little-endian number, starting from the highest byte: 2C 01
  // gives 1, then 1 << 8 | 0x2C = 300. The cast to uint8_t keeps bytes above 0x7F from being
  // sign-extended.
  auto le = [&bytes](size_t at, int n) {
    uint64_t value = 0;
    for (int k = n - 1; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
    return value;
  };
  // The index offset is an 8-byte number that starts 16 bytes before the end of the file.
  const size_t index = le(bytes.size() - 16, 8);
  // An index entry is an 8-byte offset followed by a 4-byte length, 12 bytes in all. Adding 12
  // after the 8 + 4 bytes that open the index therefore passes strip 0 and lands on strip 1.
  const size_t strip = le(index + 8 + 4 + 12, 8);
  const size_t length = le(index + 8 + 4 + 12 + 8, 4);
  // The check lies behind the strip's first 8 bytes and its length bytes of data. Flipping its
  // lowest bit leaves the coded data whole, so only the comparison of checksums can fail.
  damaged[strip + 8 + length] ^= 1;
  writeBytes(dir_ / "damaged.zan", damaged);
  // Strips and rows count from 0, so strip 1 with 3 rows to a strip covers rows 3 to 5.
  const std::string named =
      "Strip 1 (rows 3 to 5): The strip's pixels do not match its checksum.";
  // The damaged file comes first to show that a failure does not stop the run: the files after it
  // still get their lines, and the status is 1 at the end.
  const RunResult tested = run({"t", "damaged.zan", "classic.zan", "missing.zan"});
  EXPECT_EQ(tested.status, 1);
  expectReport(tested.stdoutLines,
               {"damaged.zan: framed file 1.0, 40 x 9, level 1, 3 strips of 3 rows: "
                         "FAILED: " + named,
                "classic.zan: classic file, 40 x 9, level 2: OK (no checksum: decoded only)",
                "missing.zan: FAILED: No such file or directory"});
  const RunResult decoded = run({"d", "damaged.zan", "out.bmp"});
  EXPECT_EQ(decoded.status, 1);
  expectReport(decoded.stdoutLines, {named, kDecodingTime, kDecompressFailed});
  // Strip 0 is intact, yet no partial image may be left behind.
  EXPECT_FALSE(fs::exists(dir_ / "out.bmp"));
}

TEST_F(FramedCommandTest, RefusesOptionsThatDoNotFit) {
  struct Refusal {
    std::vector<std::string> args;
    const char* line;
  };
  // The fixture makes no in.zan, so the d and t rows also show that options are checked before the
  // input is opened. A strip height of 0 is invalid, although a thread count of 0 is accepted.
  const Refusal refusals[] = {
      {{"c", "in.ppm", "out.zan", "0", "--strip-rows=4"}, "Option --strip-rows needs --framed"},
      {{"c", "in.ppm", "out.zan", "0", "--framed", "--strip-rows=0"},
       "Invalid value in option --strip-rows=0"},
      {{"c", "in.ppm", "out.zan", "0", "--threads=two"}, "Invalid value in option --threads=two"},
      {{"c", "in.ppm", "out.zan", "0", "--threads=1025"}, "Invalid value in option --threads=1025"},
      {{"d", "in.zan", "out.zan", "--framed"}, "Unknown option --framed"},
      {{"t", "in.zan", "--strip-rows=3"}, "Unknown option --strip-rows=3"},
      {{"c", "in.ppm", "out.zan", "1", "--dense"}, "Option --dense needs level 0"},
      {{"c", "in.ppm", "out.zan", "2", "--framed", "--dense"}, "Option --dense needs level 0"},
      {{"d", "in.zan", "out.ppm", "--dense"}, "Unknown option --dense"},
  };
  for (const Refusal& refusal : refusals) {
    const RunResult result = run(refusal.args);
    EXPECT_EQ(result.status, 1) << refusal.line;
    // The option line stands alone, without a time line, because the job never starts.
    expectReport(result.stdoutLines, {refusal.line});
    EXPECT_FALSE(fs::exists(dir_ / "out.zan"));
  }
}

TEST_F(FramedCommandTest, HelpListsTheNewFormsAfterTheUsageLines) {
  // Without arguments the command prints its usage, which serves as the reference, so the test
  // holds no copy of the text.
  const RunResult usage = run({});
  const RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Fatal, because the loop below indexes the help lines by the count of usage lines.
  ASSERT_GT(help.stdoutLines.size(), usage.stdoutLines.size());
  for (size_t k = 0; k < usage.stdoutLines.size(); ++k) {
    EXPECT_EQ(help.stdoutLines[k], usage.stdoutLines[k]);
  }
  for (const char* mention :
       {"--framed", "--threads=N", "--strip-rows=R", "--dense", "t file..."}) {
    EXPECT_NE(help.stdoutText.find(mention), std::string::npos) << mention;
  }
}

// The file(1) entry that the package installs names a framed file with its size and level,
// and dense strips as such.
TEST_F(FramedCommandTest, FileNamesAFramedFileWithItsSizeAndLevel) {
  if (!fs::exists("/usr/bin/file")) GTEST_SKIP() << "file(1) is not installed";
  // Nine rows in strips of 4 make 4 + 4 + 1, hence the 3 strips in both lines.
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"c", "in.ppm", "out.zan", "2", "--framed", "--strip-rows=4"},
       "Zantro framed image data, version 1.0, 40 x 9, level 2, 3 strips\n"},
      {{"c", "in.ppm", "out.zan", "0", "--dense", "--strip-rows=4"},
       "Zantro framed image data, version 2.0, 40 x 9, level 0, dense, 3 strips\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.args).status, 0);
    // -b leaves the file name out of the answer, and -m reads the entry from the source tree, so
    // it need not be installed.
    const std::string command = std::string("/usr/bin/file -b -m ") + ZANTRO_SOURCE_DIR +
                                "/cmake/identification/zantro.magic " +
                                (dir_ / "out.zan").string();
    FILE* const pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    // The result is kept and asserted only after pclose, because a failing ASSERT returns at once
    // and would leave the pipe open.
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    // fgets keeps the newline, which is why the expected lines end in one.
    EXPECT_EQ(std::string(line), c.line);
  }
}

}  // namespace
}  // namespace zantro::test
