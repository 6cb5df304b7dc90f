// The command among things that others control, through the real executable: links planted
// in shared folders, inputs that shrink while they are read, standard input left part-way
// through a file, names at the system's limit and files that belong to other users.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/images.h"
#include "tests/app/run_zantro.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::bmpPixels;
using zantro::test::Child;
using zantro::test::expectReport;
using zantro::test::finishZantro;
using zantro::test::hiddenFiles;
using zantro::test::kCompressFailed;
using zantro::test::kDecodingTime;
using zantro::test::kDecompressed;
using zantro::test::kDecompressFailed;
using zantro::test::kEncodingTime;
using zantro::test::kRatio;
using zantro::test::makeScratchDir;
using zantro::test::noisePixels;
using zantro::test::ppmFile;
using zantro::test::readText;
using zantro::test::RunOptions;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::startZantro;
using zantro::test::writeBytes;

const std::string kPrecious = "bytes that must survive\n";
// nobody: a user other than the test's, for links and files that others own.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

std::vector<std::string> failedReport(const std::string& job) {
  return job == "c" ? std::vector<std::string>{kEncodingTime, kCompressFailed}
                    : std::vector<std::string>{kDecodingTime, kDecompressFailed};
}

// A scratch directory with a small image, its compressed file and its BMP.
class Fixtures {
 protected:
  void makeFixtures(int32_t width, int32_t height) {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    pixels_ = noisePixels(width, height, 3);
    writeBytes(dir_ / "in.ppm", ppmFile(width, height, pixels_));
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "in.zan", "0"}).status, 0);
    ASSERT_EQ(runZantro(dir_, {"d", "in.zan", "in.bmp"}).status, 0);
  }
  void removeDir() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // What the job writes: the compressed file for c, the BMP for d.
  std::string expectedOutput(const std::string& job) const {
    return readText(dir_ / (job == "c" ? "in.zan" : "in.bmp"));
  }
  fs::path dir_;
  std::string pixels_;
};

struct LinkCase {
  const char* name;
  std::string job;         // "c" or "d", writing to out
  std::string out;         // the output argument, in the scratch directory
  bool followed;           // true: victim gets the output; false: refused with reason
  std::string reason;      // the system's reason for a refusal
  bool needsRoot = false;  // links and folders of another user take root to make
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.name; }

// The scratch directory holds victim (a file the links point at), shared/ (a sticky
// world-writable folder like /tmp, owned by the test's user), theirs/ (the same, owned by
// the other user) and private/ (an ordinary folder), each with links of both users:
//   mine.out, other.out -> ../victim; dir -> ../real (a folder); device -> /dev/null
// and loop1 <-> loop2 in the scratch directory itself.
class LinkRuleTest : public testing::TestWithParam<LinkCase>, protected Fixtures {
 protected:
  void SetUp() override {
    makeFixtures(8, 8);
    const bool root = geteuid() == 0;
    writeBytes(dir_ / "victim", kPrecious);
    fs::create_directory(dir_ / "real");
    for (const char* folder : {"shared", "theirs", "private"}) {
      fs::create_directory(dir_ / folder);
      ASSERT_EQ(chmod((dir_ / folder).c_str(), folder[0] == 'p' ? 0755 : 01777), 0);
      fs::create_symlink("../victim", dir_ / folder / "mine.out");
      fs::create_symlink("../victim", dir_ / folder / "other.out");
      fs::create_symlink("../real", dir_ / folder / "dir");
      fs::create_symlink("/dev/null", dir_ / folder / "device");
      if (!root) continue;
      for (const char* link : {"other.out", "dir", "device"}) {
        ASSERT_EQ(lchown((dir_ / folder / link).c_str(), kOtherUser, kOtherGroup), 0);
      }
    }
    if (root) {
      ASSERT_EQ(chown((dir_ / "theirs").c_str(), kOtherUser, kOtherGroup), 0);
    }
    fs::create_symlink("loop2", dir_ / "loop1");
    fs::create_symlink("loop1", dir_ / "loop2");
  }
  void TearDown() override { removeDir(); }
};

TEST_P(LinkRuleTest, FollowsOnlyTheLinksThatTheFolderRuleAllows) {
  const LinkCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "another user's links take root to make";
  const std::vector<std::string> args = c.job == "c"
                                            ? std::vector<std::string>{"c", "in.ppm", c.out, "0"}
                                            : std::vector<std::string>{"d", "in.zan", c.out};
  const RunResult result = runZantro(dir_, args);
  if (c.followed) {
    EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
    EXPECT_TRUE(readText(dir_ / "victim") == expectedOutput(c.job));
  } else {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderrText, "zantro: " + c.out + ": " + c.reason + "\n");
    expectReport(result.stdoutLines, failedReport(c.job));
    EXPECT_EQ(readText(dir_ / "victim"), kPrecious);
    EXPECT_TRUE(fs::is_empty(dir_ / "real"));
  }
  for (const char* folder : {"shared", "theirs", "private"}) {
    for (const char* link : {"mine.out", "other.out", "dir", "device"}) {
      EXPECT_TRUE(fs::is_symlink(dir_ / folder / link)) << folder << "/" << link << " replaced";
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop1") && fs::is_symlink(dir_ / "loop2"));
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

const char* const kDenied = "Permission denied";

INSTANTIATE_TEST_SUITE_P(
    Rows, LinkRuleTest,
    testing::Values(
        // A link of another user in a sticky world-writable folder is refused, at any step.
        LinkCase{"OtherUsersLinkInASharedFolder", "c", "shared/other.out", false, kDenied, true},
        LinkCase{"OtherUsersLinkInASharedFolderToBmp", "d", "shared/other.out", false, kDenied,
                 true},
        LinkCase{"OtherUsersLinkAsAFolderOnTheWay", "c", "shared/dir/new.out", false, kDenied,
                 true},
        LinkCase{"OtherUsersLinkToADevice", "c", "shared/device", false, kDenied, true},
        // The follower's own links, and the folder owner's, are followed there.
        LinkCase{"OwnLinkInASharedFolder", "c", "shared/mine.out", true, ""},
        LinkCase{"FolderOwnersLinkInTheirSharedFolder", "d", "theirs/other.out", true, "", true},
        // Outside sticky world-writable folders every link is followed.
        LinkCase{"OtherUsersLinkInAnOrdinaryFolder", "c", "private/other.out", true, "", true},
        LinkCase{"LoopOfLinks", "c", "loop1", false, "Too many levels of symbolic links"},
        LinkCase{"LoopOfLinksToBmp", "d", "loop2", false, "Too many levels of symbolic links"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

struct NameCase {
  const char* name;
  std::string job;
  size_t length;       // of the output's name
  std::string reason;  // empty when it is written
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.name; }

class LongNameTest : public testing::TestWithParam<NameCase>, protected Fixtures {
 protected:
  void SetUp() override { makeFixtures(8, 8); }
  void TearDown() override { removeDir(); }
};

// Every name the folder can hold is written, though ".name.XXXXXX" would not fit: the
// temporary then takes a short name; an existing file of that name is replaced the same way.
TEST_P(LongNameTest, WritesEveryNameTheFolderAllows) {
  const NameCase& c = GetParam();
  const std::string out(c.length, 'n');
  const std::vector<std::string> args = c.job == "c"
                                            ? std::vector<std::string>{"c", "in.ppm", out, "0"}
                                            : std::vector<std::string>{"d", "in.zan", out};
  for (bool existing : {false, true}) {
    if (existing && !c.reason.empty()) break;
    const RunResult result = runZantro(dir_, args);
    if (c.reason.empty()) {
      EXPECT_EQ(result.status, 0) << result.stderrText;
      EXPECT_TRUE(readText(dir_ / out) == expectedOutput(c.job)) << "existing: " << existing;
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.stderrText, "zantro: " + out + ": " + c.reason + "\n");
    }
    EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LongNameTest,
    testing::Values(NameCase{"Compress248", "c", 248, ""}, NameCase{"Compress249", "c", 249, ""},
                    NameCase{"Compress255", "c", 255, ""}, NameCase{"Decompress255", "d", 255, ""},
                    NameCase{"Compress256", "c", 256, "File name too long"},
                    NameCase{"Decompress256", "d", 256, "File name too long"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

class OwnerTest : public testing::TestWithParam<std::string>, protected Fixtures {
 protected:
  void SetUp() override { makeFixtures(8, 8); }
  void TearDown() override { removeDir(); }
};

// Root replacing another user's file keeps its owner, group and mode, as gzip does.
TEST_P(OwnerTest, ReplacingAnotherUsersFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::string& job = GetParam();
  const fs::path out = dir_ / "out";
  writeBytes(out, kPrecious);
  ASSERT_EQ(chown(out.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  const RunResult result =
      runZantro(dir_, job == "c" ? std::vector<std::string>{"c", "in.ppm", "out", "0"}
                                 : std::vector<std::string>{"d", "in.zan", "out"});
  ASSERT_EQ(result.status, 0) << result.stderrText;
  struct stat status {};
  ASSERT_EQ(stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kOtherUser);
  EXPECT_EQ(status.st_gid, kOtherGroup);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_TRUE(readText(out) == expectedOutput(job));
}

INSTANTIATE_TEST_SUITE_P(Jobs, OwnerTest, testing::Values("c", "d"));

struct OffsetCase {
  const char* name;
  std::vector<std::string> args;
  std::string first;   // the fixture that standard input stands after
  std::string second;  // the one it stands at
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const OffsetCase& c) { return out << c.name; }

class StandardInputOffsetTest : public testing::TestWithParam<OffsetCase>, protected Fixtures {
 protected:
  void SetUp() override {
    makeFixtures(8, 8);
    // Another image, of another shape, to follow the first in one file.
    writeBytes(dir_ / "b.ppm", ppmFile(5, 7, noisePixels(5, 7, 9)));
    ASSERT_EQ(runZantro(dir_, {"c", "b.ppm", "b.zan", "1"}).status, 0);
    ASSERT_EQ(runZantro(dir_, {"d", "b.zan", "b.bmp"}).status, 0);
  }
  void TearDown() override { removeDir(); }
};

// A regular file on standard input is read from where it stands, as a pipe would be, not
// from its first byte.
TEST_P(StandardInputOffsetTest, ReadsFromWhereStandardInputStands) {
  const OffsetCase& c = GetParam();
  const std::string first = readText(dir_ / c.first);
  writeBytes(dir_ / "two", first + readText(dir_ / c.second));
  RunOptions options;
  options.stdinPath = "two";
  options.stdinOffset = static_cast<off_t>(first.size());
  const RunResult result = runZantro(dir_, c.args, options);
  ASSERT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  EXPECT_TRUE(readText(dir_ / c.args[2]) == readText(dir_ / c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StandardInputOffsetTest,
    testing::Values(OffsetCase{"Decompress", {"d", "-", "out.bmp"}, "in.zan", "b.zan", "b.bmp"},
                    OffsetCase{"Compress", {"c", "-", "out.zan", "1"}, "in.ppm", "b.ppm", "b.zan"}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

struct ShrinkCase {
  const char* name;
  std::vector<std::string> args;  // from copy.ppm or copy.zan to out
  std::string input;
};

std::ostream& operator<<(std::ostream& out, const ShrinkCase& c) { return out << c.name; }

// An input cut short by another process while it is mapped and read: the run ends with the
// reason, status 1, the existing output intact and no temporary file, never with SIGBUS.
class ShrinkingInputTest : public testing::TestWithParam<ShrinkCase> {
 protected:
  // Noise of this side takes a good part of a second to code, long after the temporary
  // output appears, which is when the input is cut.
  static constexpr int32_t kSide = 4000;

  static void SetUpTestSuite() {
    inputDir_ = new fs::path(makeScratchDir());
    writeBytes(*inputDir_ / "large.ppm", ppmFile(kSide, kSide, noisePixels(kSide, kSide, 5)));
    EXPECT_EQ(runZantro(*inputDir_, {"c", "large.ppm", "large.zan", "0"}).status, 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*inputDir_);
    delete inputDir_;
    inputDir_ = nullptr;
  }
  void SetUp() override {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    writeBytes(dir_ / "out", kPrecious);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static fs::path* inputDir_;
  fs::path dir_;
};

fs::path* ShrinkingInputTest::inputDir_ = nullptr;

TEST_P(ShrinkingInputTest, EndsWithTheReasonAndLeavesNoTemporary) {
  const ShrinkCase& c = GetParam();
  const fs::path input = dir_ / c.input;
  fs::copy_file(*inputDir_ / ("large" + input.extension().string()), input);
  Child child = startZantro(dir_, c.args);
  ASSERT_GT(child.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool appeared = false;
  while (!appeared && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : hiddenFiles(dir_)) appeared |= name.rfind(".out.", 0) == 0;
    if (!appeared) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A tenth of the file stays: the rest of the mapping's pages are gone under the reader.
  fs::resize_file(input, fs::file_size(input) / 10);
  const RunResult result = finishZantro(child);
  ASSERT_TRUE(appeared) << "no temporary output appeared: " << result.stdoutText;
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stderrText, "zantro: " + c.input + ": input changed while being read\n");
  expectReport(result.stdoutLines, failedReport(c.args[0]));
  EXPECT_EQ(readText(dir_ / "out"), kPrecious);
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ShrinkingInputTest,
    testing::Values(ShrinkCase{"Compress", {"c", "copy.ppm", "out", "0"}, "copy.ppm"},
                    ShrinkCase{"Decompress", {"d", "copy.zan", "out"}, "copy.zan"}),
    [](const testing::TestParamInfo<ShrinkCase>& info) { return std::string(info.param.name); });

}  // namespace
