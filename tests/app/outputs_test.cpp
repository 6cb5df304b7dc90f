// The command's outputs through the real executable: a failure or a signal never costs an
// existing file its bytes nor leaves a temporary file behind, concurrent runs never mix, the
// standard streams, FIFOs and devices carry exactly the data, and modes and symbolic links
// are kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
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
#include "tests/support/emulation.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::bmpPixels;
using zantro::test::Child;
using zantro::test::coderErrorFile;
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
using zantro::test::splitLines;
using zantro::test::startZantro;
using zantro::test::writeBytes;

// Planted where an output will go. It is neither a compressed file nor a BMP, so a destination
// that still holds it was not written, and one that holds anything else was.
const std::string kPrecious = "bytes that must survive\n";
// The lines after the banner when a run succeeds, here for compressing and below for
// decompressing.
const std::vector<std::string> kCompressedReport = {kEncodingTime, kRatio};
const std::vector<std::string> kDecompressedReport = {kDecodingTime, kDecompressed};

// The mask 07777 keeps the permission, set-id and sticky bits and drops the file type. stat
// follows symbolic links, so a link gives its target's mode; a path that cannot be examined gives
// 0.
mode_t modeOf(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A fixture whose scratch directory holds a noise image, its compressed file and its BMP,
// made by the command itself and checked against the pixels.
class ScratchTest {
 protected:
  // Makes the reference files that tests later compare outputs with byte for byte. in.zan is
  // compressed at level 0, so a run compared with it has to use level 0 too. The last check proves
  // the round trip before a test relies on it.
  void makeFixtures(int32_t width, int32_t height) {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    // The fixed seed gives the same image in every run, so a failure can be repeated.
    pixels_ = noisePixels(width, height, 1);
    writeBytes(dir_ / "in.ppm", ppmFile(width, height, pixels_));
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "in.zan", "0"}).status, 0);
    ASSERT_EQ(runZantro(dir_, {"d", "in.zan", "in.bmp"}).status, 0);
    ASSERT_EQ(bmpPixels(readText(dir_ / "in.bmp")), pixels_);
  }
  void removeDir() {
    // TearDown also runs after a fatal failure in SetUp, when there may be no directory yet.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
  // The original pixels, for tests that compare a decoded BMP with the source itself.
  std::string pixels_;
};

// One failing run and the file it must not harm. In the OnItself rows kept is the input, which is
// also the output; in the rows with a missing folder it is a bystander that the command was never
// given.
struct SafetyCase {
  const char* name;
  std::vector<std::string> args;
  std::string kept;                // the file that must keep its bytes and mode
  std::vector<std::string> lines;  // the report after the banner
  std::string stderrText = "";
  // Stands in for a full disk: a write that would take a file past this limit fails. Unlimited
  // unless a row sets it.
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

std::ostream& operator<<(std::ostream& out, const SafetyCase& c) { return out << c.name; }

class FailureSafetyTest : public testing::TestWithParam<SafetyCase>, protected ScratchTest {
 protected:
  void SetUp() override {
    // Noise of 64 x 64 compresses to far more than the file-size limit of the rows.
    makeFixtures(64, 64);
    // Its 2 x 2 x 3 = 12 pixel bytes are all there, so only the maxval of 0 can be the reason for
    // the refusal.
    writeBytes(dir_ / "bad.ppm", "P6 2 2 0\n" + std::string(12, 'p'));
    // The header promises 4 x 4 x 3 = 48 bytes and 20 follow.
    writeBytes(dir_ / "short.ppm", "P6 4 4 255\n" + std::string(20, 'p'));
    const std::string good = readText(dir_ / "in.zan");
    // The first half of a valid file: it starts correctly and ends too early.
    writeBytes(dir_ / "damaged.zan", good.substr(0, good.size() / 2));
    // Input that makes the decoder stop with the message in kCoderError instead of the ordinary
    // report of a damaged file.
    writeBytes(dir_ / "coder.zan", coderErrorFile());
    // Both possible outputs exist beforehand with mode 0640. A file created anew under the common
    // umask 022 would have 0644, so a replacement would show in the mode as well as in the bytes.
    for (const char* name : {"out.zan", "out.bmp"}) {
      writeBytes(dir_ / name, kPrecious);
      fs::permissions(dir_ / name,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
  }
  void TearDown() override { removeDir(); }
};

// Records the bytes and mode of the kept file, runs the failing command, and expects both
// unchanged. The kept file differs from row to row, so it is read here and not compared with a
// constant.
TEST_P(FailureSafetyTest, KeepsTheExistingFileAndLeavesNoTemporary) {
  const SafetyCase& c = GetParam();
  const std::string before = readText(dir_ / c.kept);
  const mode_t modeBefore = modeOf(dir_ / c.kept);
  RunOptions options;
  options.fileSizeLimit = c.fileSizeLimit;
  const RunResult result = runZantro(dir_, c.args, options);
  // Every row ends with status 1, those stopped by the coder's error included.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stderrText, c.stderrText);
  expectReport(result.stdoutLines, c.lines);
  // Compared inside EXPECT_TRUE, so that a failure prints the file's name and not two binary
  // files.
  EXPECT_TRUE(readText(dir_ / c.kept) == before) << c.kept << " changed";
  EXPECT_EQ(modeOf(dir_ / c.kept), modeBefore);
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

// Far below the size of any output of the fixtures, far above the report's.
constexpr rlim_t kFullDisk = 1024;
// Goes to standard error. Its rows expect an empty report, because the run ends before the time
// and failure lines are printed.
const char* const kCoderError =
    "\n\n -> Arithmetic coding error: invalid number of data symbols\n Execution terminated!\n";
const std::vector<std::string> kRefusedHeader = {"Unsupported format", kEncodingTime,
                                                 kCompressFailed};
const std::vector<std::string> kTruncated = {"PPM pixel data is truncated: 20 of 48 bytes",
                                             kEncodingTime, kCompressFailed};
// A failed write while compressing has a line of its own on standard output, besides the system's
// reason on standard error.
const std::vector<std::string> kWriteFailed = {"Failed to write output file", kEncodingTime,
                                               kCompressFailed};
const std::vector<std::string> kDamaged = {"Compressed file is damaged or truncated", kDecodingTime,
                                           kDecompressFailed};
// A failed write while decompressing has no such line: the report holds just the time and the
// failure, and the reason is found only on standard error.
const std::vector<std::string> kBmpWriteFailed = {kDecodingTime, kDecompressFailed};

// In the FullDisk rows each output is larger than the 1024 bytes allowed: the BMP alone is 54 + 64
// x 64 x 3 = 12,342 bytes. The write has to come back as the error "File too large", since a run
// ended by the limit's signal would not give status 1. In the OnItself rows the old bytes are the
// only copy of the input, so they must stay until a complete output exists.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureSafetyTest,
    testing::Values(
        SafetyCase{"RefusedHeader", {"c", "bad.ppm", "out.zan", "0"}, "out.zan", kRefusedHeader},
        SafetyCase{"TruncatedPixels", {"c", "short.ppm", "out.zan", "0"}, "out.zan", kTruncated},
        SafetyCase{"CompressOnFullDisk",
                   {"c", "in.ppm", "out.zan", "2"},
                   "out.zan",
                   kWriteFailed,
                   "zantro: out.zan: File too large\n",
                   kFullDisk},
        SafetyCase{"DamagedFile", {"d", "damaged.zan", "out.bmp"}, "out.bmp", kDamaged},
        SafetyCase{"CoderError", {"d", "coder.zan", "out.bmp"}, "out.bmp", {}, kCoderError},
        // An output that cannot be created is reported after the decoding, and so second to
        // a damaged file.
        SafetyCase{"DamagedIntoMissingFolder",
                   {"d", "damaged.zan", "missing/out.bmp"},
                   "out.bmp",
                   kDamaged},
        SafetyCase{"DecompressIntoMissingFolder",
                   {"d", "in.zan", "missing/out.bmp"},
                   "out.bmp",
                   kBmpWriteFailed,
                   "zantro: missing/out.bmp: No such file or directory\n"},
        SafetyCase{"DecompressOnFullDisk",
                   {"d", "in.zan", "out.bmp"},
                   "out.bmp",
                   kBmpWriteFailed,
                   "zantro: out.bmp: File too large\n",
                   kFullDisk},
        SafetyCase{
            "RefusedHeaderOnItself", {"c", "bad.ppm", "bad.ppm", "0"}, "bad.ppm", kRefusedHeader},
        SafetyCase{"TruncatedPixelsOnItself",
                   {"c", "short.ppm", "short.ppm", "0"},
                   "short.ppm",
                   kTruncated},
        SafetyCase{"CompressOnItselfOnFullDisk",
                   {"c", "in.ppm", "in.ppm", "0"},
                   "in.ppm",
                   kWriteFailed,
                   "zantro: in.ppm: File too large\n",
                   kFullDisk},
        SafetyCase{
            "DamagedFileOnItself", {"d", "damaged.zan", "damaged.zan"}, "damaged.zan", kDamaged},
        SafetyCase{
            "CoderErrorOnItself", {"d", "coder.zan", "coder.zan"}, "coder.zan", {}, kCoderError},
        SafetyCase{"DecompressOnItselfOnFullDisk",
                   {"d", "in.zan", "in.zan"},
                   "in.zan",
                   kBmpWriteFailed,
                   "zantro: in.zan: File too large\n",
                   kFullDisk}),
    [](const testing::TestParamInfo<SafetyCase>& info) { return std::string(info.param.name); });

struct SignalCase {
  const char* name;
  int signal;
  bool removesTemporary;  // false for a signal that no process can catch
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

// make starts its commands with the signals that the C library reserves ignored, and zantro
// keeps a signal it was started with ignored: the children start with them at their default,
// put back through the system call, since sigaction refuses them.
void defaultReservedSignals() {
#ifdef __linux__
  struct KernelAction {
    void (*handler)(int);
    unsigned long rest[7];
  };
  const KernelAction byDefault{SIG_DFL, {}};
  constexpr unsigned long kSetBytes = (NSIG - 1) / 8;
  for (int signal = SIGSYS + 1; signal < SIGRTMIN; ++signal) {
    KernelAction now{};
    if (syscall(SYS_rt_sigaction, signal, nullptr, &now, kSetBytes) == 0 &&
        now.handler == SIG_IGN) {
      syscall(SYS_rt_sigaction, signal, &byDefault, nullptr, kSetBytes);
    }
  }
#endif
}

// Signals sent while a large image is being compressed: its 108 MB of noise take seconds at
// level 2, and the temporary output exists from the moment the input has been read.
class SignalTest : public testing::TestWithParam<SignalCase> {
 protected:
  // 6000 x 6000 x 3 = 108,000,000 bytes of pixels.
  static constexpr int32_t kSide = 6000;

  static void SetUpTestSuite() {
    defaultReservedSignals();
    inputDir_ = new fs::path(makeScratchDir());
    writeBytes(*inputDir_ / "large.ppm", ppmFile(kSide, kSide, noisePixels(kSide, kSide, 7)));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*inputDir_);
    delete inputDir_;
    inputDir_ = nullptr;
  }
  void SetUp() override {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    writeBytes(dir_ / "out.zan", kPrecious);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The names of the temporary outputs for out.zan in the directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // rfind with position 0 looks only at the start of the name, which makes it a prefix test.
      // The prefix's final dot demands a suffix: .out.zan.x fits, .out.zan does not.
      if (name.rfind(".out.zan.", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Owned by the suite: created in SetUpTestSuite, deleted and reset in TearDownTestSuite.
  static fs::path* inputDir_;
  fs::path dir_;
};

fs::path* SignalTest::inputDir_ = nullptr;

TEST_P(SignalTest, EndsByTheSignalWithTheDestinationIntact) {
  const SignalCase& c = GetParam();
  // Under qemu-user the signals that the C library reserves are the emulator's to map.
  const bool reserved = c.signal > SIGSYS && c.signal < SIGRTMIN;
  if (c.signal >= NSIG || (reserved && zantro_test_support::kUnderQemu)) {
    GTEST_SKIP() << "no signal " << c.signal << " for the command here";
  }
  Child child = startZantro(dir_, {"c", (*inputDir_ / "large.ppm").string(), "out.zan", "2"});
  ASSERT_GT(child.pid, 0);
  // Generous bound for slow builds; the temporary normally appears in well under a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (temporaries().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool appeared = !temporaries().empty();
  // Past the instant the temporary is created, so that its handlers are surely in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child.pid, c.signal);
  const RunResult result = finishZantro(child);
  ASSERT_TRUE(appeared) << "no temporary output appeared: " << result.stdoutText;
  EXPECT_EQ(result.signal, c.signal) << result.stdoutText;
  EXPECT_EQ(readText(dir_ / "out.zan"), kPrecious);
  EXPECT_EQ(temporaries().size(), c.removesTemporary ? 0u : 1u);
  EXPECT_EQ(hiddenFiles(dir_), temporaries());
}

// A signal that the parent ignores (nohup's SIGHUP) stays ignored: the run goes on to its end.
TEST_F(SignalTest, AnIgnoredSignalStaysIgnored) {
  RunOptions options;
  options.ignoredSignal = SIGHUP;
  Child child =
      startZantro(dir_, {"c", (*inputDir_ / "large.ppm").string(), "out.zan", "0"}, options);
  ASSERT_GT(child.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (temporaries().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child.pid, SIGHUP);
  const RunResult result = finishZantro(child);
  EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  EXPECT_NE(readText(dir_ / "out.zan"), kPrecious);
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    testing::Values(SignalCase{"Interrupt", SIGINT, true}, SignalCase{"Terminate", SIGTERM, true},
                    SignalCase{"HangUp", SIGHUP, true}, SignalCase{"BrokenPipe", SIGPIPE, true},
                    SignalCase{"Quit", SIGQUIT, true}, SignalCase{"User1", SIGUSR1, true},
                    SignalCase{"User2", SIGUSR2, true}, SignalCase{"Alarm", SIGALRM, true},
                    SignalCase{"VirtualAlarm", SIGVTALRM, true},
                    SignalCase{"Profiling", SIGPROF, true},
                    SignalCase{"CpuTimeLimit", SIGXCPU, true}, SignalCase{"Abort", SIGABRT, true},
                    SignalCase{"RealTime", SIGRTMIN + 2, true},
                    // Kept by the C library for its threads, below SIGRTMIN on Linux.
                    SignalCase{"Reserved32", 32, true}, SignalCase{"Reserved33", 33, true},
                    SignalCase{"Kill", SIGKILL, false}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Two runs that write the same file. Their arguments are relative to first/ and second/, hence the
// leading "../", while output, firstResult and secondResult are relative to the scratch directory.
struct ConcurrentCase {
  const char* name;
  std::vector<std::string> first;   // run in the folder first/, the inputs one level up
  std::vector<std::string> second;  // run in second/
  std::string output;
  // The name of a reference file made in SetUp, not the bytes themselves.
  std::string firstResult;  // what the output holds when the first run wins
  std::string secondResult;
};

std::ostream& operator<<(std::ostream& out, const ConcurrentCase& c) { return out << c.name; }

class ConcurrentRunsTest : public testing::TestWithParam<ConcurrentCase> {
 protected:
  // Makes two images and runs each through the command alone, one after the other, to get the
  // complete files that a concurrent run may leave.
  void SetUp() override {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
    // Shapes that differ, so that a mix of the two could not pass for either.
    const std::pair<int32_t, int32_t> shapes[] = {{700, 500}, {500, 700}};
    const char* const names[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
      const std::string name = names[i];
      // The seeds are 11 and 12, and noisePixels sets the lowest bit, so the generators start from
      // 11 and 13 and the noise differs. Seeds 10 and 11 would both become 11.
      const std::string pixels = noisePixels(shapes[i].first, shapes[i].second, 11 + i);
      writeBytes(dir_ / (name + ".ppm"), ppmFile(shapes[i].first, shapes[i].second, pixels));
      // Level 1, the same as in the Compress row: its output is compared byte for byte with a.zan
      // and b.zan.
      ASSERT_EQ(runZantro(dir_, {"c", name + ".ppm", name + ".zan", "1"}).status, 0);
      ASSERT_EQ(runZantro(dir_, {"d", name + ".zan", name + ".bmp"}).status, 0);
      ASSERT_EQ(bmpPixels(readText(dir_ / (name + ".bmp"))), pixels);
    }
    fs::create_directory(dir_ / "first");
    fs::create_directory(dir_ / "second");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Either run may finish last, so the winner is left open; what counts is that the output equals
// one reference completely.
TEST_P(ConcurrentRunsTest, LeaveOneCompleteFile) {
  const ConcurrentCase& c = GetParam();
  Child first = startZantro(dir_ / "first", c.first);
  // Started before the first is waited for, so that the two can overlap.
  Child second = startZantro(dir_ / "second", c.second);
  const RunResult firstResult = finishZantro(first);
  const RunResult secondResult = finishZantro(second);
  // Both must succeed, including the one whose output is replaced by the other's.
  EXPECT_EQ(firstResult.status, 0) << firstResult.stdoutText << firstResult.stderrText;
  EXPECT_EQ(secondResult.status, 0) << secondResult.stdoutText << secondResult.stderrText;
  const std::string written = readText(dir_ / c.output);
  // Compares all bytes, since the size alone would not do: the two BMPs hold 500 rows of 2100
  // bytes and 700 rows of 1500, both 1,050,000 bytes plus the header.
  EXPECT_TRUE(written == readText(dir_ / c.firstResult) ||
              written == readText(dir_ / c.secondResult))
      << c.output << " is neither whole output (" << written.size() << " bytes)";
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Jobs, ConcurrentRunsTest,
                         testing::Values(ConcurrentCase{"Compress",
                                                        {"c", "../a.ppm", "../out.zan", "1"},
                                                        {"c", "../b.ppm", "../out.zan", "1"},
                                                        "out.zan",
                                                        "a.zan",
                                                        "b.zan"},
                                         ConcurrentCase{"Decompress",
                                                        {"d", "../a.zan", "../out.bmp"},
                                                        {"d", "../b.zan", "../out.bmp"},
                                                        "out.bmp",
                                                        "a.bmp",
                                                        "b.bmp"}),
                         [](const testing::TestParamInfo<ConcurrentCase>& info) {
                           return std::string(info.param.name);
                         });

// One successful run with a stream or device at one or both ends. dataOn decides where the test
// looks for the data and also on which stream it expects the report.
struct StreamCase {
  const char* name;
  std::vector<std::string> args;
  std::string stdinFile;   // fixture fed through a pipe on standard input; empty for none
  std::string dataOn;      // "-" for standard output, else the file written; empty for neither
  std::string expected;    // the fixture the data must equal
  bool stdoutPipe = true;  // false: standard output is the file .stdout in the directory
};

std::ostream& operator<<(std::ostream& out, const StreamCase& c) { return out << c.name; }

class StreamTest : public testing::TestWithParam<StreamCase>, protected ScratchTest {
 protected:
  // Larger than a pipe's buffer, so that the data crosses it in pieces.
  void SetUp() override { makeFixtures(200, 150); }
  void TearDown() override { removeDir(); }
};

// When the data goes to standard output the report has to move to standard error, or it would
// corrupt the data. Otherwise the report is on standard output and standard error stays empty.
TEST_P(StreamTest, CarriesExactlyTheData) {
  const StreamCase& c = GetParam();
  RunOptions options;
  options.stdoutPipe = c.stdoutPipe;
  options.stdinPipe = !c.stdinFile.empty();
  if (options.stdinPipe) options.stdinBytes = readText(dir_ / c.stdinFile);
  const RunResult result = runZantro(dir_, c.args, options);
  EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  // The first argument, c or d, tells which report a successful run gives.
  const std::vector<std::string>& report =
      c.args[0] == "c" ? kCompressedReport : kDecompressedReport;
  if (c.dataOn == "-") {
    // The data alone on standard output; the whole report, banner first, on standard error.
    EXPECT_TRUE(result.stdoutText == readText(dir_ / c.expected))
        << result.stdoutText.size() << " bytes on standard output";
    expectReport(splitLines(result.stderrText), report);
  } else {
    expectReport(result.stdoutLines, report);
    EXPECT_EQ(result.stderrText, "");
    // Empty in the /dev/null rows, which leave no data to read back; there the status and the
    // report are the whole check.
    if (!c.dataOn.empty()) {
      EXPECT_TRUE(readText(dir_ / c.dataOn) == readText(dir_ / c.expected)) << c.dataOn;
    }
  }
  // A command that took the dash for a file name would have created this file.
  EXPECT_FALSE(fs::exists(dir_ / "-"));
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
  // The device must still be a device: putting a finished temporary file in its place by renaming,
  // as root could, would turn it into a regular file for the whole system.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The compressing rows use level 0 to match in.zan. In CompressToThePathOfStandardOutput the
// output is named by an ordinary path that is also where standard output goes; the row expects it
// to be treated like a dash, with the data alone in the file and the report on standard error.
INSTANTIATE_TEST_SUITE_P(
    Rows, StreamTest,
    testing::Values(
        StreamCase{"CompressToDash", {"c", "in.ppm", "-", "0"}, "", "-", "in.zan"},
        StreamCase{"CompressToDevStdout", {"c", "in.ppm", "/dev/stdout", "0"}, "", "-", "in.zan"},
        StreamCase{"CompressToThePathOfStandardOutput",
                   {"c", "in.ppm", ".stdout", "0"},
                   "",
                   "-",
                   "in.zan",
                   false},
        StreamCase{"DecompressToDash", {"d", "in.zan", "-"}, "", "-", "in.bmp"},
        StreamCase{"DecompressToDevStdout", {"d", "in.zan", "/dev/stdout"}, "", "-", "in.bmp"},
        StreamCase{"CompressFromDash", {"c", "-", "out.zan", "0"}, "in.ppm", "out.zan", "in.zan"},
        StreamCase{"CompressFromDevStdin",
                   {"c", "/dev/stdin", "out.zan", "0"},
                   "in.ppm",
                   "out.zan",
                   "in.zan"},
        StreamCase{"DecompressFromDash", {"d", "-", "out.bmp"}, "in.zan", "out.bmp", "in.bmp"},
        StreamCase{"DecompressFromDevStdin",
                   {"d", "/dev/stdin", "out.bmp"},
                   "in.zan",
                   "out.bmp",
                   "in.bmp"},
        StreamCase{"CompressDashToDash", {"c", "-", "-", "0"}, "in.ppm", "-", "in.zan"},
        StreamCase{"DecompressDashToDash", {"d", "-", "-"}, "in.zan", "-", "in.bmp"},
        StreamCase{"CompressToDevNull", {"c", "in.ppm", "/dev/null", "0"}, "", "", ""},
        StreamCase{"DecompressToDevNull", {"d", "in.zan", "/dev/null"}, "", "", ""}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

class FifoTest : public testing::Test, protected ScratchTest {
 protected:
  void SetUp() override { makeFixtures(200, 150); }
  void TearDown() override { removeDir(); }

  // Runs zantro with args while a thread reads (or writes) the FIFO at path; a run that ends
  // without opening the FIFO releases the thread by opening it itself.
  RunResult runAgainstFifo(const std::vector<std::string>& args, const fs::path& fifo,
                           std::string& data, bool readsFifo) {
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. The FIFO must exist before the command starts and looks for it.
    EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Child child = startZantro(dir_, args);
    // Opening one end of a FIFO waits for the other end, so this runs beside the test, which can
    // then wait for the command. The thread uses data by reference, and the caller may read it
    // only after the join.
    std::thread peer([&] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      // Blocked in this thread alone: if the command closes its end early, write then fails and
      // the loop ends, where SIGPIPE would kill the whole test program.
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const int end = open(fifo.c_str(), readsFifo ? O_RDONLY : O_WRONLY);
      if (end < 0) return;
      char buffer[1 << 16];
      if (readsFifo) {
        // read returns 0 once the command has closed its end, which marks the end of the data; an
        // error also ends the loop.
        for (ssize_t got; (got = read(end, buffer, sizeof buffer)) > 0;) {
          data.append(buffer, static_cast<size_t>(got));
        }
      } else {
        // write may take fewer bytes than offered, so the loop goes on from where the last one
        // stopped.
        for (size_t at = 0; at < data.size();) {
          const ssize_t wrote = write(end, data.data() + at, data.size() - at);
          if (wrote <= 0) break;
          at += static_cast<size_t>(wrote);
        }
      }
      // When the thread is the writer, this close is what tells the command that its input has
      // ended.
      close(end);
    });
    const RunResult result = finishZantro(child);
    // Opening for both reading and writing acts as the missing partner, so a thread still waiting
    // in open goes on. Closing at once then gives a reader the end of the data and a writer a
    // failed write. If the thread has already finished, this has no effect on it.
    const int release = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (release >= 0) close(release);
    // Must come after the release, since the join would otherwise wait forever for a thread that
    // the command never met. It is also required before the thread object goes out of scope.
    peer.join();
    return result;
  }
};

// Compresses into one FIFO and decompresses from another, the bytes collected in the first half
// being the input of the second.
TEST_F(FifoTest, RoundTripsThroughFifos) {
  std::string compressed;
  const RunResult compression =
      runAgainstFifo({"c", "in.ppm", "out.fifo", "0"}, dir_ / "out.fifo", compressed, true);
  EXPECT_EQ(compression.status, 0);
  expectReport(compression.stdoutLines, kCompressedReport);
  EXPECT_TRUE(compressed == readText(dir_ / "in.zan")) << compressed.size() << " bytes read";
  // The command must write into the FIFO and not put a regular file in its place.
  EXPECT_TRUE(fs::is_fifo(dir_ / "out.fifo"));

  const RunResult decompression =
      runAgainstFifo({"d", "in.fifo", "out.bmp"}, dir_ / "in.fifo", compressed, false);
  EXPECT_EQ(decompression.status, 0);
  expectReport(decompression.stdoutLines, kDecompressedReport);
  EXPECT_EQ(bmpPixels(readText(dir_ / "out.bmp")), pixels_);
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

struct ModeCase {
  const char* name;
  std::vector<std::string> args;  // writing out.zan or out.bmp
  int umask;
  mode_t inputMode;  // of the input file, unless it comes on standard input
  int existingMode;  // of the file already there; -1 for none
  mode_t expectedMode;
  bool takesInputTime;  // whether the output gets the input's modification time
  std::string stdinPath = "";
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.name; }

class ModeTest : public testing::TestWithParam<ModeCase>, protected ScratchTest {
 protected:
  void SetUp() override { makeFixtures(8, 8); }
  void TearDown() override { removeDir(); }
};

// A new file takes the input's permission bits within the umask and its modification time,
// as gzip and zstd give it; a replaced file keeps its own mode; standard input has neither.
TEST_P(ModeTest, NewFilesTakeTheInputsModeWithinTheUmaskAndExistingOnesKeepTheirs) {
  const ModeCase& c = GetParam();
  const fs::path output = dir_ / c.args[2];
  if (c.existingMode >= 0) {
    writeBytes(output, kPrecious);
    ASSERT_EQ(chmod(output.c_str(), static_cast<mode_t>(c.existingMode)), 0);
  }
  const fs::path input = dir_ / (c.stdinPath.empty() ? c.args[1] : c.stdinPath);
  ASSERT_EQ(chmod(input.c_str(), c.inputMode), 0);
  // A day and a half ago, to the nanosecond, so that no run could give it by chance.
  const struct timespec inputTime = {time(nullptr) - 129600, 123456789};
  const struct timespec times[2] = {inputTime, inputTime};
  ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
  RunOptions options;
  options.umask = c.umask;
  options.stdinPath = c.stdinPath;
  const RunResult result = runZantro(dir_, c.args, options);
  ASSERT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  EXPECT_EQ(modeOf(output), c.expectedMode);
  EXPECT_TRUE(readText(output) == readText(dir_ / (c.args[0] == "c" ? "in.zan" : "in.bmp")));
  struct stat written {};
  ASSERT_EQ(stat(output.c_str(), &written), 0);
  const bool sameTime =
      written.st_mtim.tv_sec == inputTime.tv_sec && written.st_mtim.tv_nsec == inputTime.tv_nsec;
  EXPECT_EQ(sameTime, c.takesInputTime);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModeTest,
    testing::Values(
        ModeCase{
            "NewFrom0644UnderUmask022", {"c", "in.ppm", "out.zan", "0"}, 022, 0644, -1, 0644, true},
        ModeCase{"NewFromPrivate0600", {"c", "in.ppm", "out.zan", "0"}, 022, 0600, -1, 0600, true},
        ModeCase{"NewFrom0755KeepsItsExecuteBits",
                 {"c", "in.ppm", "out.zan", "0"},
                 022,
                 0755,
                 -1,
                 0755,
                 true},
        ModeCase{"NewFrom0666NoWiderThanUmask077",
                 {"c", "in.ppm", "out.zan", "0"},
                 077,
                 0666,
                 -1,
                 0600,
                 true},
        ModeCase{
            "NewFrom0666UnderUmask000", {"c", "in.ppm", "out.zan", "0"}, 0, 0666, -1, 0666, true},
        ModeCase{"Existing0600", {"c", "in.ppm", "out.zan", "0"}, 022, 0644, 0600, 0600, false},
        ModeCase{"Existing0755UnderUmask077",
                 {"c", "in.ppm", "out.zan", "0"},
                 077,
                 0644,
                 0755,
                 0755,
                 false},
        ModeCase{"NewFromStandardInputUnderUmask022",
                 {"c", "-", "out.zan", "0"},
                 022,
                 0600,
                 -1,
                 0644,
                 false,
                 "in.ppm"},
        ModeCase{"NewFromStandardInputUnderUmask000",
                 {"c", "-", "out.zan", "0"},
                 0,
                 0600,
                 -1,
                 0666,
                 false,
                 "in.ppm"},
        ModeCase{"NewBmpFromPrivate0600", {"d", "in.zan", "out.bmp"}, 022, 0600, -1, 0600, true},
        ModeCase{"NewBmpUnderUmask077", {"d", "in.zan", "out.bmp"}, 077, 0644, -1, 0600, true},
        ModeCase{"ExistingBmp0600", {"d", "in.zan", "out.bmp"}, 022, 0644, 0600, 0600, false},
        ModeCase{"NewBmpFromStandardInput",
                 {"d", "-", "out.bmp"},
                 022,
                 0600,
                 -1,
                 0644,
                 false,
                 "in.zan"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

struct LinkCase {
  const char* name;
  // Links made in order, each a path and its target text; '@' at the start of a target stands
  // for the scratch directory.
  std::vector<std::pair<std::string, std::string>> links;
  bool targetExists;  // whether sub/target.zan is there (mode 0600) before the run
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.name; }

class SymbolicLinkTest : public testing::TestWithParam<LinkCase>, protected ScratchTest {
 protected:
  void SetUp() override { makeFixtures(8, 8); }
  void TearDown() override { removeDir(); }
};

// Every row writes to out.zan, which is a link, and expects the data in sub/target.zan with each
// link on the way unchanged.
TEST_P(SymbolicLinkTest, KeepsTheLinkAndReplacesItsTarget) {
  const LinkCase& c = GetParam();
  const fs::path target = dir_ / "sub" / "target.zan";
  // Made for the dangling row too: there the file is missing but its folder must exist for the
  // command to create it.
  fs::create_directory(dir_ / "sub");
  if (c.targetExists) {
    writeBytes(target, kPrecious);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  }
  std::vector<std::pair<fs::path, std::string>> links;
  for (const auto& [path, text] : c.links) {
    // A target of "@/sub/target.zan" becomes the scratch directory's path followed by
    // "/sub/target.zan". The directory is new for each test, so an absolute target cannot be
    // written into the table.
    const std::string targetText = text[0] == '@' ? dir_.string() + text.substr(1) : text;
    fs::create_symlink(targetText, dir_ / path);
    // Keeps the text actually stored in the link, which the check after the run compares with.
    links.emplace_back(dir_ / path, targetText);
  }
  const RunResult result = runZantro(dir_, {"c", "in.ppm", "out.zan", "0"});
  ASSERT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
  for (const auto& [path, text] : links) {
    // Fatal, since read_symlink would throw on a path that has become a regular file.
    ASSERT_TRUE(fs::is_symlink(path)) << path;
    EXPECT_EQ(fs::read_symlink(path).string(), text);
  }
  EXPECT_TRUE(readText(target) == readText(dir_ / "in.zan"));
  // Only an existing target has a mode to keep; the one made through the dangling link gets the
  // mode of a new file.
  if (c.targetExists) {
    EXPECT_EQ(modeOf(target), 0600u);
  }
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SymbolicLinkTest,
    testing::Values(
        LinkCase{"RelativeIntoAnotherFolder", {{"out.zan", "sub/target.zan"}}, true},
        LinkCase{"Dangling", {{"out.zan", "sub/target.zan"}}, false},
        LinkCase{"Absolute", {{"out.zan", "@/sub/target.zan"}}, true},
        LinkCase{"Chain", {{"hop.zan", "sub/target.zan"}, {"out.zan", "hop.zan"}}, true},
        // The second hop is relative to the folder of the link that holds it.
        LinkCase{"ChainThroughAFolder",
                 {{"sub/hop.zan", "target.zan"}, {"out.zan", "sub/hop.zan"}},
                 true},
        // ".." after a linked folder leaves the folder the link leads to.
        LinkCase{"ThroughALinkedFolderAndUp",
                 {{"sub/deep", "."}, {"out.zan", "sub/deep/../sub/target.zan"}},
                 true},
        LinkCase{"DotsAndDoubleSlashes", {{"out.zan", "@//sub/.//target.zan"}}, false},
        LinkCase{"ToALinkedFolder", {{"folder", "sub"}, {"out.zan", "folder/target.zan"}}, true}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
