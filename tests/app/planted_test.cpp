// The command's outputs in folders that other users write to, through the real executable:
// a FIFO or a file another user planted in a sticky shared folder is refused, and a folder
// on the way swapped for a link while the command runs never moves the write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/images.h"
#include "tests/app/run_zantro.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::hiddenFiles;
using zantro::test::makeScratchDir;
using zantro::test::noisePixels;
using zantro::test::ppmFile;
using zantro::test::readText;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::writeBytes;

const std::string kPrecious = "bytes that must survive\n";
// nobody: the other user, who plants things and races the command.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct PlantedCase {
  const char* name;
  std::string job;     // "c" or "d"
  std::string folder;  // shared (sticky, the test's), theirs (sticky, the other user's), private
  bool fifo;           // a FIFO, else a regular file of mode 0666
  bool othersEntry;    // owned by the other user, else by the test's
  bool refused;
};

std::ostream& operator<<(std::ostream& out, const PlantedCase& c) { return out << c.name; }

class PlantedOutputTest : public testing::TestWithParam<PlantedCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "another user's files take root to make";
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    writeBytes(dir_ / "in.ppm", ppmFile(8, 8, noisePixels(8, 8, 4)));
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "in.zan", "0"}).status, 0);
    for (const char* folder : {"shared", "theirs", "private"}) {
      fs::create_directory(dir_ / folder);
      ASSERT_EQ(chmod((dir_ / folder).c_str(), folder[0] == 'p' ? 0755 : 01777), 0);
    }
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kOtherUser, kOtherGroup), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Whatever the kernel's protected_fifos and protected_regular say: the command never opens
// such a FIFO (which would hand its data to whoever reads it) nor replaces such a file.
TEST_P(PlantedOutputTest, RefusesAnotherUsersEntryInASharedFolder) {
  const PlantedCase& c = GetParam();
  const std::string out = c.folder + "/out";
  const fs::path planted = dir_ / out;
  if (c.fifo) {
    ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
  } else {
    writeBytes(planted, kPrecious);
  }
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  if (c.othersEntry) {
    ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherGroup), 0);
  }
  // A reader that never blocks the command: had it written to the FIFO, the bytes are here.
  const int reader = c.fifo ? open(planted.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
  const RunResult result =
      runZantro(dir_, c.job == "c" ? std::vector<std::string>{"c", "in.ppm", out, "0"}
                                   : std::vector<std::string>{"d", "in.zan", out});
  char byte = 0;
  const bool fifoWritten = reader >= 0 && read(reader, &byte, 1) == 1;
  if (reader >= 0) close(reader);
  struct stat status {};
  ASSERT_EQ(lstat(planted.c_str(), &status), 0);
  if (c.refused) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderrText, "zantro: " + out + ": Permission denied\n");
    EXPECT_FALSE(fifoWritten);
    if (!c.fifo) {
      EXPECT_EQ(readText(planted), kPrecious);
    }
  } else {
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(c.fifo, fifoWritten);
    if (!c.fifo) {
      EXPECT_NE(readText(planted), kPrecious);
    }
  }
  EXPECT_EQ(S_ISFIFO(status.st_mode), c.fifo);
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedOutputTest,
    testing::Values(
        PlantedCase{"OthersFifoInASharedFolder", "d", "shared", true, true, true},
        PlantedCase{"OthersFifoInASharedFolderCompressed", "c", "shared", true, true, true},
        PlantedCase{"OthersFileInASharedFolder", "d", "shared", false, true, true},
        PlantedCase{"OthersFileInASharedFolderCompressed", "c", "shared", false, true, true},
        // The caller's own, and the folder owner's, are theirs to write.
        PlantedCase{"OwnFifoInASharedFolder", "d", "shared", true, false, false},
        PlantedCase{"OwnFileInASharedFolder", "c", "shared", false, false, false},
        PlantedCase{"FolderOwnersFileInTheirSharedFolder", "d", "theirs", false, true, false},
        PlantedCase{"FolderOwnersFifoInTheirSharedFolder", "c", "theirs", true, true, false},
        // Outside sticky shared folders nothing changes.
        PlantedCase{"OthersFileInAnOrdinaryFolder", "d", "private", false, true, false},
        PlantedCase{"OthersFifoInAnOrdinaryFolder", "c", "private", true, true, false}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// The other user swaps their own folder sticky/dd with a link of theirs to a folder of root's,
// in a loop, while root writes sticky/dd/out again and again: every run writes into the real
// dd or is refused, and the victim folder never sees the output nor a temporary.
TEST(SwappedFolderTest, AFolderSwappedForALinkNeverMovesTheWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "the racing user must be another one, which takes root";
  const fs::path dir = makeScratchDir();
  ASSERT_FALSE(dir.empty());
  // Large enough that each run spends a while between examining the path and renaming.
  writeBytes(dir / "in.ppm", ppmFile(128, 128, noisePixels(128, 128, 6)));
  ASSERT_EQ(runZantro(dir, {"c", "in.ppm", "in.zan", "0"}).status, 0);
  // The other user reaches sticky/ through it.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const fs::path victim = dir / "victim";
  fs::create_directory(victim);
  writeBytes(victim / "out", kPrecious);
  fs::create_directory(dir / "sticky");
  ASSERT_EQ(chmod((dir / "sticky").c_str(), 01777), 0);
  fs::create_directory(dir / "sticky" / "dd");
  fs::create_symlink(victim, dir / "sticky" / "swap");
  ASSERT_EQ(chown((dir / "sticky" / "dd").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(lchown((dir / "sticky" / "swap").c_str(), kOtherUser, kOtherGroup), 0);

  const std::string first = (dir / "sticky" / "dd").string();
  const std::string second = (dir / "sticky" / "swap").string();
  // Ended however the test ends.
  struct Racer {
    pid_t pid = fork();
    ~Racer() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } racer;
  ASSERT_GE(racer.pid, 0);
  if (racer.pid == 0) {
    if (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) _exit(127);
    for (;;) renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
  }
  // The swaps are under way once dd has been seen as the link.
  bool swapping = false;
  for (int look = 0; look < 1000000 && !swapping; ++look) {
    swapping = fs::is_symlink(fs::symlink_status(first));
  }
  ASSERT_TRUE(swapping) << "the other user's swaps do not happen";
  constexpr int kRuns = 200;
  int written = 0;
  for (int run = 0; run < kRuns; ++run) {
    const RunResult result = runZantro(dir, {"d", "in.zan", "sticky/dd/out", "--quiet"});
    if (result.status == 0) ++written;
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.stderrText;
    ASSERT_EQ(readText(victim / "out"), kPrecious) << "run " << run << ": " << result.stderrText;
  }
  kill(racer.pid, SIGKILL);
  waitpid(racer.pid, nullptr, 0);
  racer.pid = -1;
  std::vector<std::string> victimFiles;
  for (const fs::directory_entry& entry : fs::directory_iterator(victim)) {
    victimFiles.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(victimFiles, std::vector<std::string>{"out"});
  // Whatever was written went into the real folder, under whichever name it had then.
  const bool real = fs::is_directory(fs::symlink_status(dir / "sticky" / "dd"));
  const fs::path realFolder = dir / "sticky" / (real ? "dd" : "swap");
  EXPECT_EQ(fs::exists(realFolder / "out"), written > 0) << written << " of " << kRuns;
  EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
  fs::remove_all(dir);
}

}  // namespace
