// The command's input edges through the real executable: the PPM header forms it accepts and
// refuses, pixel data shorter than its header promises, and the system's reasons it reports.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/images.h"
#include "tests/app/run_zantro.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::bmpPixels;
using zantro::test::expectReport;
using zantro::test::hiddenFiles;
using zantro::test::kCompressFailed;
using zantro::test::kDecodingTime;
using zantro::test::kDecompressFailed;
using zantro::test::kEncodingTime;
using zantro::test::kRatio;
using zantro::test::lineMatches;
using zantro::test::makeScratchDir;
using zantro::test::readText;
using zantro::test::RunOptions;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::writeBytes;

// An address-space limit that any allocation of the pixels of a large claim would break;
// sanitizers reserve far more than this for their own shadow memory, so they run without it.
#if defined(__SANITIZE_ADDRESS__)
#define ZANTRO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature test stands in its own nested #if because a compiler that lacks the macro
// could not parse its call, even behind a defined() check in the same expression.
#define ZANTRO_TEST_SANITIZED 1
#endif
#endif
#if defined(ZANTRO_TEST_SANITIZED)
// With no limit the huge-claim rows still run and still check the report, but they no longer show
// that nothing was allocated.
constexpr rlim_t kSmallAddressSpace = RLIM_INFINITY;
#else
// 200 << 20 is 209715200 bytes, far below the 1610546700 that the huge claim asks for, so
// allocating its pixels would fail under this limit. The rlim_t operand makes the shift happen in
// that type.
constexpr rlim_t kSmallAddressSpace = rlim_t{200} << 20;
#endif

// It does not derive from testing::Test, so a fixture that already gets that base from
// TestWithParam can add this one without inheriting it twice. A fixture has to call makeDir from
// SetUp and removeDir from TearDown itself.
class ScratchTest {
 protected:
  // The result goes into dir_ because the ASSERT macros return without a value and so need a void
  // function.
  void makeDir() {
    dir_ = makeScratchDir();
    ASSERT_FALSE(dir_.empty());
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so dir_ may still be empty here.
  void removeDir() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// 3 x 2 pixels whose first bytes are whitespace and '#', which a reader that passes over
// more than the one whitespace character after the maxval would swallow.
const std::string kPixels("\n \r\t#\v\x01\x80\xff\0zantro!\0", 18);

// One row of the header table. The test takes the refusal branch when pixels is empty, so an
// accepted row must expect at least one pixel.
struct HeaderCase {
  const char* name;
  std::string file;
  std::string pixels;                // what decoding gives back; empty when the file is refused
  std::vector<std::string> refusal;  // report lines before the time line when refused
};

// GoogleTest prints a failing row through this operator; without it the message would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const HeaderCase& c) { return out << c.name; }

// The trailing bytes go into the file but not into the expected pixels, so a row that has them
// checks that they are ignored.
HeaderCase accepted(const char* name, const std::string& header, const std::string& pixels,
                    const std::string& trailing = "") {
  return HeaderCase{name, header + pixels + trailing, pixels, {}};
}

// The caller passes the whole file. Most rows append the full kPixels to the bad header, so that
// the refusal can only come from the header and not from missing pixels.
HeaderCase refused(const char* name, const std::string& file,
                   const std::vector<std::string>& lines) {
  return HeaderCase{name, file, "", lines};
}

class PpmHeaderTest : public testing::TestWithParam<HeaderCase>, protected ScratchTest {
 protected:
  void SetUp() override { makeDir(); }
  void TearDown() override { removeDir(); }
};

// An accepted row goes through c and then d, and its pixels are compared in the BMP, so a header
// read one byte too far shows up as shifted pixels. A refused row stops after c.
TEST_P(PpmHeaderTest, GivesItsPixelsOrIsRefused) {
  const HeaderCase& c = GetParam();
  // 3 x 2 pixels of 3 bytes make 18. The constant needs its explicit length because it holds NUL
  // bytes, at which a plain literal would end.
  ASSERT_EQ(kPixels.size(), 18u);
  writeBytes(dir_ / "in.ppm", c.file);
  const RunResult compressed = runZantro(dir_, {"c", "in.ppm", "out.zan", "1"});
  EXPECT_EQ(compressed.stderrText, "");
  if (c.pixels.empty()) {
    EXPECT_EQ(compressed.status, 1);
    std::vector<std::string> lines = c.refusal;
    // The refusal lines come first and the time line and the failure line close the report, so a
    // refused run still prints its time.
    lines.insert(lines.end(), {kEncodingTime, kCompressFailed});
    expectReport(compressed.stdoutLines, lines);
    EXPECT_FALSE(fs::exists(dir_ / "out.zan"));
    // The output is first written under a hidden temporary name, so a refusal must leave none of
    // those behind either.
    EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
    return;
  }
  // Fatal, because the decompression below needs the out.zan that this run writes.
  ASSERT_EQ(compressed.status, 0) << compressed.stdoutText;
  expectReport(compressed.stdoutLines, {kEncodingTime, kRatio});
  const RunResult decompressed = runZantro(dir_, {"d", "out.zan", "out.bmp"});
  ASSERT_EQ(decompressed.status, 0) << decompressed.stdoutText;
  const std::string bmp = readText(dir_ / "out.bmp");
  // 26 is 18 + 8, the end of the two fields read below; substr would throw if the file ended
  // before offset 18.
  ASSERT_GE(bmp.size(), 26u);
  // A BMP holds its width at offset 18 and its height at 22, each as four little-endian bytes: 3
  // is 03 00 00 00. The length 8 keeps the NULs of the expected text.
  EXPECT_EQ(bmp.substr(18, 8), std::string("\3\0\0\0\2\0\0\0", 8)) << "width and height";
  EXPECT_EQ(bmpPixels(bmp), c.pixels);
}

const std::vector<std::string> kParseFailure = {"Failed to parse header"};
// A wrong magic gives its own line and then the general one, while other syntax errors give the
// general line alone.
const std::vector<std::string> kNotP6 = {"Error: only P6 format is supported",
                                         "Failed to parse header"};
// The header parsed but its maxval is out of range, so no parse failure line appears with it.
const std::vector<std::string> kUnsupportedFormat = {"Unsupported format"};
const std::string kLongComment(300, 'c');
// Samples of 0 and 1 only, as a maxval of 1 demands. The row expects the same bytes back, so
// samples are not scaled up to 255.
const std::string kBinaryPixels("\1\0\1\1\0\0\0\1\0\1\1\1\0\0\0\1\0\1", 18);

// The CR rows turn on how many bytes follow the CR. In CrThenALfPixel exactly 18 follow, so the LF
// is the first pixel byte; in CrLf 19 follow, and in CrLfThenThePixelsAndMore 1 + 18 + 14 = 33, so
// the LF belongs to the line end. Numbers too large for an int saturate: 99999999999 is reported
// as 2147483647. The lambda's names may hold only letters, digits and underscores and must be
// unique in the suite.
INSTANTIATE_TEST_SUITE_P(
    Forms, PpmHeaderTest,
    testing::Values(
        accepted("OneLine", "P6 3 2 255\n", kPixels),
        accepted("ThreeLines", "P6\n3 2\n255\n", kPixels),
        accepted("CommentLineAfterMagic", "P6\n# CREATOR: an image editor 2.10\n3 2\n255\n",
                 kPixels),
        accepted("CommentsBetweenEveryToken", "P6# magic\n3 # width\n#\n2# height\n255\n", kPixels),
        accepted("Tabs", "P6\t3\t2\t255\t", kPixels),
        accepted("EveryWhitespace", "P6\v3\f2\r\n \t255 ", kPixels),
        accepted("DimensionsOnSeparateLines", "P6\n3\n2\n255\n", kPixels),
        accepted("CommentLongerThan255", "P6\n#" + kLongComment + "\n3 2\n255\n", kPixels),
        accepted("CommentLongerThanTheReadBuffer",
                 "P6\n3 #" + std::string(70000, 'c') + "\n2\n255\n", kPixels),
        accepted("CrLf", "P6\r\n3 2\r\n255\r\n", kPixels),
        // kPixels starts with a LF: after a lone CR with exactly the pixels left, it is one.
        accepted("CrThenALfPixel", "P6 3 2 255\r", kPixels),
        accepted("CrLfThenThePixelsAndMore", "P6 3 2 255\r\n", kPixels, "trailing bytes"),
        accepted("CommentEndedByALoneCr", "P6 # c\r3 2 255\n", kPixels),
        accepted("SignsAndLeadingZeros", "P6 +3 0002 +0255\n", kPixels),
        accepted("TrailingBytesIgnored", "P6 3 2 255\n", kPixels, "trailing bytes\n"),
        accepted("MaxvalOne", "P6 3 2 1\n", kBinaryPixels),
        // Refusals, the report lines before the time line with each.
        refused("EmptyFile", "", kNotP6), refused("MagicP3", "P3 3 2 255\n" + kPixels, kNotP6),
        refused("MagicP5", "P5 3 2 255\n" + kPixels, kNotP6),
        refused("MagicQ6", "Q6 3 2 255\n" + kPixels, kNotP6),
        refused("MagicP6x", "P6x 3 2 255\n" + kPixels, kNotP6),
        refused("MagicAlone", "P6", kParseFailure),
        refused("MagicAndNewline", "P6\n", kParseFailure),
        refused("MissingMaxval", "P6 3 2\n", kParseFailure),
        refused("MissingMaxvalAfterComment", "P6 3 2 # the maxval is next\n", kParseFailure),
        refused("LetterForWidth", "P6 x 2 255\n" + kPixels, kParseFailure),
        refused("LetterAfterHeight", "P6 3 2x 255\n" + kPixels, kParseFailure),
        refused("LetterAfterMaxval", "P6 3 2 255x" + kPixels, kParseFailure),
        refused("CommentRightAfterMaxval", "P6 3 2 255# c\n" + kPixels, kParseFailure),
        refused("SignWithoutDigits", "P6 - 2 255\n" + kPixels, kParseFailure),
        refused("MaxvalZero", "P6 3 2 0\n" + kPixels, kUnsupportedFormat),
        refused("MaxvalMinusOne", "P6 3 2 -1\n" + kPixels, kUnsupportedFormat),
        refused("MaxvalSaturated", "P6 3 2 99999999999\n" + kPixels, kUnsupportedFormat),
        refused("WidthSaturated", "P6 99999999999 2 255\n" + kPixels,
                {"Unsupported image size 2147483647 x 2"}),
        refused("NegativeWidth", "P6 -3 2 255\n" + kPixels, {"Unsupported image size -3 x 2"})),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// How the image reaches the command: as a named file, as a regular file on standard input, or
// through a pipe on standard input. The first two have a size that can be compared with the
// header's claim before reading.
enum class Source { file, stdinFile, stdinPipe };

struct TruncatedCase {
  const char* name;
  std::string file;
  Source source;
  std::string line;  // the truncation line of the report
  // The default lets a row leave the limit out; only the rows with a huge claim and a regular file
  // set one.
  rlim_t addressSpace = RLIM_INFINITY;
};

std::ostream& operator<<(std::ostream& out, const TruncatedCase& c) { return out << c.name; }

class TruncatedPixelsTest : public testing::TestWithParam<TruncatedCase>, protected ScratchTest {
 protected:
  void SetUp() override { makeDir(); }
  void TearDown() override { removeDir(); }
};

// One body serves the three sources, because the report must be the same whichever way the bytes
// arrive.
TEST_P(TruncatedPixelsTest, IsRefusedWithTheBytesFound) {
  const TruncatedCase& c = GetParam();
  // Written for the pipe rows too, though they take their bytes from stdinBytes and name no file.
  writeBytes(dir_ / "in.ppm", c.file);
  RunOptions options;
  options.addressSpaceLimit = c.addressSpace;
  options.stdinPath = c.source == Source::stdinFile ? "in.ppm" : "";
  options.stdinPipe = c.source == Source::stdinPipe;
  options.stdinBytes = c.file;
  // The argument "-" makes the command read standard input.
  const std::string input = c.source == Source::file ? "in.ppm" : "-";
  const RunResult result = runZantro(dir_, {"c", input, "out.zan", "0"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stderrText, "");
  // The truncation line replaces the header refusals: it comes before the time line, and no parse
  // failure is reported, since the header itself was good.
  expectReport(result.stdoutLines, {c.line, kEncodingTime, kCompressFailed});
  EXPECT_FALSE(fs::exists(dir_ / "out.zan"));
  EXPECT_EQ(hiddenFiles(dir_), std::vector<std::string>{});
}

// The claim is 4 x 4 x 3 = 48 bytes, 12 to a row.
const std::string kFourByFour = "P6 4 4 255\n";
// 23170 x 23170 is the largest square whose pixels stay below 2^31 bytes: 33 bytes claim
// 1.6 GB, which a regular file must refuse before allocating them.
const std::string kHugeClaim = "P6 23170 23170 255\n" + std::string(14, 'x');

// 20 bytes end 8 bytes into the second row, in the middle of a pixel, and 47 miss only the last
// sample. The huge claim is 23170 x 23170 x 3 = 1610546700 bytes with 14 present. Its two
// regular-file rows run under the small address space, but the pipe row keeps the unlimited
// default.
INSTANTIATE_TEST_SUITE_P(
    Rows, TruncatedPixelsTest,
    testing::Values(TruncatedCase{"MidRow", kFourByFour + std::string(20, 'p'), Source::file,
                                  "PPM pixel data is truncated: 20 of 48 bytes"},
                    TruncatedCase{"OneByteShort", kFourByFour + std::string(47, 'p'), Source::file,
                                  "PPM pixel data is truncated: 47 of 48 bytes"},
                    TruncatedCase{"HeaderOnly", kFourByFour, Source::file,
                                  "PPM pixel data is truncated: 0 of 48 bytes"},
                    TruncatedCase{"HugeClaimIn33Bytes", kHugeClaim, Source::file,
                                  "PPM pixel data is truncated: 14 of 1610546700 bytes",
                                  kSmallAddressSpace},
                    TruncatedCase{"HugeClaimOnStandardInputFile", kHugeClaim, Source::stdinFile,
                                  "PPM pixel data is truncated: 14 of 1610546700 bytes",
                                  kSmallAddressSpace},
                    TruncatedCase{"MidRowThroughPipe", kFourByFour + std::string(20, 'p'),
                                  Source::stdinPipe, "PPM pixel data is truncated: 20 of 48 bytes"},
                    TruncatedCase{"HeaderOnlyThroughPipe", kFourByFour, Source::stdinPipe,
                                  "PPM pixel data is truncated: 0 of 48 bytes"},
                    // A pipe has no size to check first: its claim is refused when the stream ends.
                    TruncatedCase{"HugeClaimThroughPipe", kHugeClaim, Source::stdinPipe,
                                  "PPM pixel data is truncated: 14 of 1610546700 bytes"}),
    [](const testing::TestParamInfo<TruncatedCase>& info) { return std::string(info.param.name); });

// One run whose whole outcome is fixed: report, exit status and the exact text on standard error.
struct ReasonCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // after the banner
  int status;
  std::string stderrText;
  bool needsPermissions = false;  // meaningless for a user whom file modes do not bind
};

std::ostream& operator<<(std::ostream& out, const ReasonCase& c) { return out << c.name; }

// The fixture sets up paths that fail for a system reason: a folder where a file is expected, a
// regular file where a folder is, and a folder that cannot be written.
class ReasonTest : public testing::TestWithParam<ReasonCase>, protected ScratchTest {
 protected:
  void SetUp() override {
    makeDir();
    writeBytes(dir_ / "in.ppm", zantro::test::ppmFile(2, 2, std::string(12, 'p')));
    // The rows that decompress need a valid input, so that only their output can fail.
    ASSERT_EQ(runZantro(dir_, {"c", "in.ppm", "in.zan", "0"}).status, 0);
    fs::create_directory(dir_ / "folder");
    fs::create_directory(dir_ / "locked");
    // Without the write bit no entry can be created inside, while read and execute still let the
    // test's listing enter the folder.
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  void TearDown() override {
    // Write permission has to come back before the removal, which could not delete anything found
    // inside the folder without it.
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
    removeDir();
  }
};

TEST_P(ReasonTest, ReportsTheSystemsReason) {
  const ReasonCase& c = GetParam();
  // Root may write into a folder whatever its mode, so for root the rows that expect a denial
  // would succeed.
  if (c.needsPermissions && geteuid() == 0) GTEST_SKIP() << "file modes do not bind root";
  // In sorted order, to match the sorted listing below. It is the same for each row, because none
  // of them may create or remove anything.
  const std::vector<std::string> before = {"folder", "in.ppm", "in.zan", "locked"};
  const RunResult result = runZantro(dir_, c.args);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.stderrText, c.stderrText);
  expectReport(result.stdoutLines, c.lines);
  std::vector<std::string> after;
  // The walk enters folder and locked as well, and it lists hidden names, so a temporary left
  // beside any output would show.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_)) {
    after.push_back(fs::relative(entry.path(), dir_).string());
  }
  // A directory iterator gives its entries in no fixed order.
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

// An input that is a directory fails differently in the two jobs: c adds a "Failed to open" line
// to the report and d does not. In OutputFolderIsAFile the path runs through in.zan, a regular
// file, which the system answers with "Not a directory". The two rows ending in true are those
// skipped for root.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReasonTest,
    testing::Values(ReasonCase{"Version", {"--version"}, {"~zantro *.*.*"}, 0, ""},
                    ReasonCase{"CompressDirectory",
                               {"c", "folder", "out.zan", "0"},
                               {"Failed to open in file folder", kEncodingTime, kCompressFailed},
                               1,
                               "zantro: folder: Is a directory\n"},
                    ReasonCase{"DecompressDirectory",
                               {"d", "folder", "out.bmp"},
                               {kDecodingTime, kDecompressFailed},
                               1,
                               "zantro: folder: Is a directory\n"},
                    ReasonCase{"CompressOntoDirectory",
                               {"c", "in.ppm", "folder", "0"},
                               {kEncodingTime, kCompressFailed},
                               1,
                               "zantro: folder: Is a directory\n"},
                    ReasonCase{"DecompressOntoDirectory",
                               {"d", "in.zan", "folder"},
                               {kDecodingTime, kDecompressFailed},
                               1,
                               "zantro: folder: Is a directory\n"},
                    ReasonCase{"OutputFolderIsAFile",
                               {"c", "in.ppm", "in.zan/out.zan", "0"},
                               {kEncodingTime, kCompressFailed},
                               1,
                               "zantro: in.zan/out.zan: Not a directory\n"},
                    ReasonCase{"CompressIntoUnwritableFolder",
                               {"c", "in.ppm", "locked/out.zan", "0"},
                               {kEncodingTime, kCompressFailed},
                               1,
                               "zantro: locked/out.zan: Permission denied\n",
                               true},
                    ReasonCase{"DecompressIntoUnwritableFolder",
                               {"d", "in.zan", "locked/out.bmp"},
                               {kDecodingTime, kDecompressFailed},
                               1,
                               "zantro: locked/out.bmp: Permission denied\n",
                               true}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

}  // namespace
