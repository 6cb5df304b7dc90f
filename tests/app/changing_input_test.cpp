// Inputs that another process changes while the command reads them, through the real
// executable: an image cut short or rewritten in place while it is compressed, the header of
// a compressed file rewritten while it is decoded or tested. Whatever the timing, the run
// never touches memory it should not (these tests run under AddressSanitizer too) and never
// dies by a signal; it ends with "input changed while being read", status 1, the existing
// output intact and no temporary, or it succeeds with one version of the input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/images.h"
#include "tests/app/run_zantro.h"
#include "tests/support/emulation.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::bmpPixels;
using zantro::test::Child;
using zantro::test::finishZantro;
using zantro::test::hiddenFiles;
using zantro::test::makeScratchDir;
using zantro::test::noisePixels;
using zantro::test::ppmFile;
using zantro::test::readText;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::startZantro;
using zantro::test::writeBytes;

const std::string kPrecious = "bytes that must survive\n";
const std::string kChanged = "input changed while being read";
// Words of what a run says of an input that changed before it was opened, read whole: a
// short image, a short or damaged compressed file, a framed file's failed check.
const std::vector<std::string> kOneVersionFailures = {"truncated", "damaged", "checksum"};

// A smooth picture with a little grain, as a photograph's planes are, its samples never
// wrapping: its residuals span a narrow range, which zeros or noise in place of its pixels
// fall far outside of.
std::string smoothPixels(int32_t width, int32_t height) {
  std::string pixels(3 * static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
  const std::string grain = noisePixels(width, height, 11);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i / 3 % static_cast<size_t>(width);
    const size_t y = i / 3 / static_cast<size_t>(width);
    pixels[i] = static_cast<char>((x + 2 * y + 40 * (i % 3)) / 16 + (grain[i] & 3));
  }
  return pixels;
}

// How the input changes under the run.
enum class Change {
  truncate,       // cut to a third of its size once, after a delay
  rewritePixels,  // a block in the middle toggled between noise and its own bytes, until the end
  rewriteHeader,  // the header toggled with another file's of other dimensions, from the start
};

struct RaceCase {
  std::string name;
  std::vector<std::string> args;  // reading input, writing out (when the job writes)
  std::string input;              // a copy of this fixture is the input
  Change change;
};

std::ostream& operator<<(std::ostream& out, const RaceCase& c) { return out << c.name; }

class ChangingInputTest : public testing::TestWithParam<RaceCase> {
 protected:
  static constexpr int32_t kWidth = 1200;
  static constexpr int32_t kHeight = 1000;
  // A header of a wider image: a writer sized from it would read past each row the library
  // decodes under the other one. The classic file's 9 bytes, the framed file's signature,
  // version and header chunk.
  static constexpr int32_t kOtherWidth = kWidth + 100;
  static constexpr size_t kClassicHeaderBytes = 9;
  static constexpr size_t kFramedHeaderBytes = 46;
  // When the change starts, as parts of an undisturbed run; a header is rewritten from the
  // start, so that the command's reading of it and the library's fall in the rewrites.
  static constexpr double kDelays[] = {0.1, 0.3, 0.5, 0.7};

  static void SetUpTestSuite() {
    fixtures_ = new fs::path(makeScratchDir());
    const fs::path& dir = *fixtures_;
    const std::string pixels = smoothPixels(kWidth, kHeight);
    const std::string other = smoothPixels(kOtherWidth, kHeight);
    writeBytes(dir / "in.ppm", ppmFile(kWidth, kHeight, pixels));
    writeBytes(dir / "other.ppm", ppmFile(kOtherWidth, kHeight, other));
    // Level 0, whose decoding hands each band on from a buffer of its own size.
    const std::vector<std::vector<std::string>> makes = {
        {"c", "in.ppm", "classic.zan", "0"},
        {"c", "in.ppm", "framed.zan", "0", "--framed", "--strip-rows=100"},
        {"c", "other.ppm", "other-classic.zan", "0"},
        {"c", "other.ppm", "other-framed.zan", "0", "--framed", "--strip-rows=100"},
    };
    for (const std::vector<std::string>& make : makes) {
      EXPECT_EQ(runZantro(dir, make).status, 0) << make[2];
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*fixtures_);
    delete fixtures_;
    fixtures_ = nullptr;
  }
  void SetUp() override {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string fixture(const std::string& name) { return readText(*fixtures_ / name); }

  // The input's bytes after the change has fully taken place, for a rewrite.
  static std::string rewritten(const RaceCase& c) {
    std::string bytes = fixture(c.input);
    if (c.change == Change::rewritePixels) {
      const std::string noise = noisePixels(kWidth, 100, 5);
      bytes.replace(bytes.size() / 2, noise.size(), noise);
    } else if (c.change == Change::rewriteHeader) {
      const bool framed = c.input == "framed.zan";
      const size_t length = framed ? kFramedHeaderBytes : kClassicHeaderBytes;
      bytes.replace(0, length, fixture(framed ? "other-framed.zan" : "other-classic.zan"), 0,
                    length);
    }
    return bytes;
  }

  // Runs the job while the change happens, delay seconds after the start.
  RunResult runWhileChanging(const RaceCase& c, double delay) {
    writeBytes(dir_ / "out", kPrecious);
    const std::string original = fixture(c.input);
    writeBytes(dir_ / c.input, original);
    const std::string changed = rewritten(c);
    std::atomic<bool> done{false};
    Child child = startZantro(dir_, c.args);
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      const int file = open((dir_ / c.input).c_str(), O_WRONLY);
      if (file < 0) return;
      if (c.change == Change::truncate) {
        EXPECT_EQ(ftruncate(file, static_cast<off_t>(original.size() / 3)), 0);
      } else {
        // Only the bytes that differ are written, in turn from each version.
        size_t first = 0;
        while (original[first] == changed[first]) ++first;
        size_t end = original.size();
        while (original[end - 1] == changed[end - 1]) --end;
        for (bool toOther = true; !done; toOther = !toOther) {
          const std::string& from = toOther ? changed : original;
          EXPECT_EQ(pwrite(file, from.data() + first, end - first, static_cast<off_t>(first)),
                    static_cast<ssize_t>(end - first));
        }
      }
      close(file);
    });
    RunResult result = finishZantro(child);
    done = true;
    writer.join();
    return result;
  }

  // What an undisturbed run takes, in seconds.
  double undisturbedSeconds(const RaceCase& c) {
    writeBytes(dir_ / c.input, fixture(c.input));
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = runZantro(dir_, c.args);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
    return took.count();
  }

  // The pixels that a run which succeeded may have made, from out: the image's own, or for a
  // rewrite of an image's pixels, the rewritten image's.
  bool madeOneVersion(const RaceCase& c, const RunResult& result) {
    const std::string job = c.args[0];
    if (job == "t") return result.stdoutText.find(": OK") != std::string::npos;
    std::string pixels;
    if (job == "c") {
      if (runZantro(dir_, {"d", "out", "check.bmp"}).status != 0) return false;
      pixels = bmpPixels(readText(dir_ / "check.bmp"));
    } else {
      pixels = bmpPixels(readText(dir_ / "out"));
    }
    const std::string ppm = fixture("in.ppm");
    const std::string image = ppm.substr(ppm.size() - pixels.size());
    if (pixels == image) return true;
    if (c.change != Change::rewritePixels) return false;
    const std::string other = rewritten(c);
    return pixels == other.substr(other.size() - pixels.size());
  }

  static fs::path* fixtures_;
  fs::path dir_;
};

fs::path* ChangingInputTest::fixtures_ = nullptr;

TEST_P(ChangingInputTest, FailsWithTheReasonOrCodesOneVersion) {
  if (!zantro_test_support::kFaultAddressesWork) GTEST_SKIP() << "no fault address here";
  const RaceCase& c = GetParam();
  const double run = undisturbedSeconds(c);
  int detected = 0;
  for (double part : kDelays) {
    const double delay = c.change == Change::rewriteHeader ? 0.0 : part * run;
    const RunResult result = runWhileChanging(c, delay);
    const std::string where =
        "delay " + std::to_string(delay) + " s: " + result.stdoutText + result.stderrText;
    ASSERT_EQ(result.signal, 0) << where;
    EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{}) << where;
    if (result.status == 0) {
      EXPECT_TRUE(madeOneVersion(c, result)) << where;
      continue;
    }
    ASSERT_EQ(result.status, 1) << where;
    EXPECT_EQ(readText(dir_ / "out"), kPrecious) << where;
    const std::string& reasons = c.args[0] == "t" ? result.stdoutText : result.stderrText;
    if (reasons.find(kChanged) != std::string::npos) {
      ++detected;
      continue;
    }
    // Else the change came before the input was opened, and the run read one version whole.
    bool oneVersion = false;
    for (const std::string& failure : kOneVersionFailures) {
      oneVersion |= result.stdoutText.find(failure) != std::string::npos;
    }
    EXPECT_TRUE(oneVersion) << where;
  }
  // The change came while the run was reading, at one delay at least.
  EXPECT_GT(detected, 0) << "an undisturbed run takes " << run << " s";
}

// Every job, form, level and thread count: a classic file at each level on 1 and 4 threads,
// cut and rewritten; then the framed form, and d and t of both forms.
std::vector<RaceCase> raceCases() {
  std::vector<RaceCase> cases;
  for (const char* level : {"0", "1", "2"}) {
    for (const char* threads : {"1", "4"}) {
      for (const Change change : {Change::truncate, Change::rewritePixels}) {
        cases.push_back(RaceCase{std::string("CompressLevel") + level + "On" + threads + "Threads" +
                                     (change == Change::truncate ? "Cut" : "Rewritten"),
                                 {"c", "in.ppm", "out", level, std::string("--threads=") + threads},
                                 "in.ppm",
                                 change});
      }
    }
  }
  const std::vector<RaceCase> others = {
      {"CompressFramedCut",
       {"c", "in.ppm", "out", "0", "--framed", "--threads=4", "--strip-rows=100"},
       "in.ppm",
       Change::truncate},
      {"CompressFramedRewritten",
       {"c", "in.ppm", "out", "2", "--framed", "--threads=1", "--strip-rows=100"},
       "in.ppm",
       Change::rewritePixels},
      {"DecompressClassicCut", {"d", "classic.zan", "out"}, "classic.zan", Change::truncate},
      {"DecompressClassicHeader",
       {"d", "classic.zan", "out"},
       "classic.zan",
       Change::rewriteHeader},
      {"DecompressClassicHeaderOn4Threads",
       {"d", "classic.zan", "out", "--threads=4"},
       "classic.zan",
       Change::rewriteHeader},
      {"DecompressFramedCut", {"d", "framed.zan", "out"}, "framed.zan", Change::truncate},
      {"DecompressFramedHeader", {"d", "framed.zan", "out"}, "framed.zan", Change::rewriteHeader},
      {"TestClassicHeader", {"t", "classic.zan"}, "classic.zan", Change::rewriteHeader},
      {"TestFramedCut", {"t", "framed.zan"}, "framed.zan", Change::truncate},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Jobs, ChangingInputTest, testing::ValuesIn(raceCases()),
                         [](const testing::TestParamInfo<RaceCase>& info) {
                           return info.param.name;
                         });

}  // namespace
