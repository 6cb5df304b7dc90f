// Runs the built zantro executable in a fresh scratch directory per case and checks standard
// output line by line, standard error, the exit status and the files left behind.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "entropy/sequence_coder.h"
#include "tests/app/run_zantro.h"
#include "tests/support/address_space.h"

namespace {

namespace fs = std::filesystem;
using zantro::test::coderErrorFile;
using zantro::test::matchesPattern;
using zantro::test::readText;
using zantro::test::RunResult;
using zantro::test::runZantro;
using zantro::test::writeBytes;

// The usage rows compare these lines with the program's output character for character, spelling
// included, so a change here has to go together with one in the program. They are expected with
// status 0 for no argument or a lone "c" or "d"; "c in.ppm" already counts as a misformatted
// command with status 1.
const char* const kUsage[] = {
    "Compress only PPM formatted data and support only P6, one byte color deapth",
    "Usage for compression  :   c input output level",
    "Usage for decompression:   d input output",
    "Level must be integer:     0,1,2",
};
// Lines starting with '~' are patterns: '#' is one digit, '*' one or more digits.
const char* const kEncodingTime = "~Time for encoding *.### sec.";
// The digit counts are part of the check: 0.004 fits after "decoding", while 0.04 does not, since
// each '#' takes exactly one digit and only '*' stretches.
const char* const kDecodingTime = "~Time for decoding *.### sec.";
// Six decimals are required, so 2.500000 fits and 2.5 does not. The value itself is not checked.
const char* const kRatio = "~Compression ratio *.######";
// Expected on standard error, compared whole with its leading blank lines. The rows that use it
// expect nothing but the banner on standard output, not even the decoding time, because this error
// ends the run on the spot.
const char* const kCoderError =
    "\n\n -> Arithmetic coding error: invalid number of data symbols\n Execution terminated!\n";
// Has to lie outside 0 to 255, the values an unmasked level byte can take; 0 would not do, as it
// is a real level.
constexpr int kNoLevel = -1;

// Makes an image whose header and body can disagree on purpose. The body is binary with one byte
// per sample whatever magic and maxval say, so a "P3" or a 256 changes the header alone and a
// refusal of such a file can be pinned on that field.
std::string ppm(int width, int height, int maxval, const std::string& magic = "P6") {
  // For 5 x 3 at 255 the header is "P6", "5 3" and "255", each closed by a newline: 11 bytes,
  // followed by 45 sample bytes.
  std::string text = magic + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                     std::to_string(maxval) + "\n";
  // The samples depend on i alone, so each run gets the same input. The mask keeps the sum within
  // a byte: i = 7 gives 259 + 1 = 260, stored as 4.
  for (int i = 0; i < width * height * 3; ++i) text += static_cast<char>((i * 37 + i / 7) & 0xFF);
  return text;
}

// One row of the table. Rows are filled in by position, so a new field belongs at the end with a
// default value; one put in the middle would shift the values of the existing rows.
struct CommandCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters that GoogleTest accepts in a name, which leaves out spaces and dashes.
  const char* name;
  std::vector<std::string> args;
  // The number of lines counts as well as their text: an empty list says that the run prints the
  // banner and nothing more.
  std::vector<std::string> lines;  // after the banner
  int status;
  // Checked for existence only, not for content, and relative to the scratch directory.
  std::vector<std::string> present;  // files that must exist afterwards
  // Failing rows list their output here, which shows that a refused or broken job leaves no
  // partial file under that name.
  std::vector<std::string> absent;   // files that must not
  // Set it only in rows that write to out.zan, since the check opens that name and not the one in
  // args.
  int writtenLevel = kNoLevel;       // level byte of out.zan, when one is written
  // Compared in each row, so with the default a run that prints anything unexpected on standard
  // error fails.
  std::string stderrText = "";
  // RLIMIT_AS of the run. Under the address and thread sanitizers no small limit leaves room
  // to start, so a case that sets one skips there.
  rlim_t addressSpace = RLIM_INFINITY;
};

// Lets GoogleTest show a failing row by its name; without it the parameter would be printed as raw
// bytes. It must stay in the namespace of CommandCase to be found by argument lookup.
std::ostream& operator<<(std::ostream& out, const CommandCase& c) { return out << c.name; }

// Builds the whole set of inputs anew for each row, though a row reads at most one of them. That
// keeps rows independent of order and lets SamePath overwrite in.ppm without harm to the others.
class CommandLineTest : public testing::TestWithParam<CommandCase> {
 protected:
  // A failed ASSERT here returns at once and GoogleTest then skips the test body, so no row runs
  // against a half-made set of inputs.
  void SetUp() override {
    // mkdtemp writes the generated name over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zantro_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // 5 x 3 makes 15 pixels, the number that the --max-pixels rows with 14 and 15 sit on either
    // side of. Changing the size means changing those rows and the message they expect.
    writeBytes(dir_ / "in.ppm", ppm(5, 3, 255));
    writeBytes(dir_ / "p3.ppm", ppm(5, 3, 255, "P3"));
    // 256 is the smallest maxval above the one-byte range, so it tests the limit right at its
    // edge.
    writeBytes(dir_ / "deep.ppm", ppm(5, 3, 256));
    // A header without pixels. The row expects the complaint about the size, so the dimensions
    // have to be refused before the lack of pixel data is noticed.
    writeBytes(dir_ / "huge.ppm", "P6 20000000 1 255\n");
    // The input of the decompression rows comes from the program itself, so a broken compressor at
    // level 0 stops the rows here, with its output as the message, before their own checks.
    const RunResult made = runZantro(dir_, {"c", "in.ppm", "in.zan", "0"});
    ASSERT_EQ(made.status, 0) << made.stdoutText;
    writeBytes(dir_ / "coder_error.zan", coderErrorFile());
    // Halving a good file keeps its start valid, so the damage shows only once the decoder runs
    // out of bytes.
    const std::string good = readText(dir_ / "in.zan");
    writeBytes(dir_ / "truncated.zan", good.substr(0, good.size() / 2));
    // About a hundred bytes that claim 16384 x 16384 pixels.
    writeBytes(dir_ / "huge_claim.zan",
               handBuilt(1, 16384, 16384, {{0, 1, 2}}) + std::string(60, 0));
    // 1 x 1 at level 1 whose palette claims 2^28 entries in two-byte frames.
    writeBytes(dir_ / "palette_count.zan",
               handBuilt(1, 1, 1, {{5, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1u << 28, 2}}));
    // 1 x 1 at level 1 whose only palette entry carries the same-group flag.
    writeBytes(dir_ / "flagged_palette.zan",
               handBuilt(1, 1, 1, {{5, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {8, 1, 2}}));
    // Together with alphabet_2048.zan this pins the limit from both sides: the two files differ
    // only in the alphabet field, and 2048 must decode while 2049 must end in the coder error.
    writeBytes(dir_ / "alphabet_2049.zan",
               handBuilt(0, 1, 1, {{5, 1, 2049}, {0, 1, 2}, {0, 1, 2}}));
    // A sound start of 16384 x 16384 pixels at level 1 in about 25 KB: the three colour
    // planes of one value each, the fewest bytes that the claim allows.
    const std::vector<uint32_t> constantPlane = {0, 16384u * 16384u, 2};
    // The file stops after three payloads, while the 1 x 1 files at level 1 above have five. Under
    // its address-space limit the run must report lack of memory, not damage, so the allocation
    // has to fail before the missing rest is noticed.
    writeBytes(dir_ / "memory_claim.zan",
               handBuilt(1, 16384, 16384, {constantPlane, constantPlane, constantPlane}));
    // Level 0 needs three payloads for a complete file. With a count of 1 each holds a single
    // value, 5 for the first and 0 for the others, which is enough for one whole pixel.
    writeBytes(dir_ / "alphabet_2048.zan",
               handBuilt(0, 1, 1, {{5, 1, 2048}, {0, 1, 2}, {0, 1, 2}}));
  }

  // A compressed file built by hand: each payload is its minimum, count and alphabet, then
  // one two-byte frame per block, which decodes to count copies of the minimum.
  static std::string handBuilt(uint8_t level, uint32_t height, uint32_t width,
                               const std::vector<std::vector<uint32_t>>& payloads) {
    // The level byte and the two words after it form a 9-byte header, with height before width,
    // the reverse of the order in the program's messages. Nothing is validated here, which is what
    // lets the callers build false claims.
    std::string bytes(1, static_cast<char>(level ^ 0xA7));
    // Masks the value, then appends it low byte first, whatever the host's byte order. A height of
    // 1 becomes 0x5A3C96E0 and is stored as E0 96 3C 5A.
    auto word = [](std::string& to, uint32_t value, uint32_t mask) {
      for (int i = 0; i < 4; ++i) to += static_cast<char>(((value ^ mask) >> (8 * i)) & 0xFF);
    };
    word(bytes, height, 0x5A3C96E1u);
    word(bytes, width, 0x5A3C96E1u);
    // Each inner list needs at least two fields, since fields[1] is read below as the number of
    // values. The payload is gathered on its own because its length has to be written ahead of it.
    for (const std::vector<uint32_t>& fields : payloads) {
      std::string payload;
      // Fields inside a payload use another mask than the header and the length words; mixing them
      // up would give the decoder quite different numbers.
      for (uint32_t field : fields) word(payload, field, 0xA7A7A7A7u);
      // The number of frames follows the claimed count, using the coder's own blockCount, so even
      // a count of 2^28 comes with its full set of frames and cannot be refused for want of them.
      for (int64_t block = 0; block < zantro::blockCount(fields[1]); ++block) {
        // Braces make a string of these two bytes, A6 A7; with parentheses the first would be
        // taken as a repeat count.
        payload += std::string{static_cast<char>(0x01 ^ 0xA7), static_cast<char>(0xA7)};
      }
      // The length covers the three fields and the frames but not itself: with one frame it is 12
      // + 2 = 14.
      word(bytes, static_cast<uint32_t>(payload.size()), 0x5A3C96E1u);
      bytes += payload;
    }
    return bytes;
  }
  // Runs after failed and skipped cases too, so no scratch directory is left behind.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// Runs one row and compares everything it leaves. Most checks are EXPECT, so that one failure
// still shows the rest; ASSERT stands where a later step would read out of bounds.
TEST_P(CommandLineTest, PrintsReportAndExitsWithStatus) {
  const CommandCase& c = GetParam();
  // Only rows that set a limit are skipped; the others run under the sanitizers as well.
  if (c.addressSpace != RLIM_INFINITY && !zantro_test_support::kAddressSpaceLimitWorks) {
    GTEST_SKIP() << "no address-space limit works under a sanitizer";
  }
  zantro::test::RunOptions options;
  // Applies to this run alone. The run in SetUp that makes in.zan has no limit, so a small one
  // cannot spoil the fixture.
  options.addressSpaceLimit = c.addressSpace;
  const RunResult result = runZantro(dir_, c.args, options);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.stderrText, c.stderrText);
  // Has to stop the test on a mismatch, because the loop below indexes the output by the expected
  // lines. The extra one is the banner: a failed compression with one message expects 3 lines and
  // must print 4.
  ASSERT_EQ(result.stdoutLines.size(), c.lines.size() + 1) << result.stdoutText;
  // Expected of usage, misformatted commands and coder errors alike, so the banner has to come out
  // before the arguments are judged.
  EXPECT_EQ(result.stdoutLines[0], "Program name: Zantro");
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const std::string& expected = c.lines[i];
    const std::string& actual = result.stdoutLines[i + 1];
    // The marker is not part of the text, so matching starts one character later. An expected line
    // without it is compared exactly, and any '#' or '*' in it stands for itself.
    if (expected[0] == '~') {
      EXPECT_TRUE(matchesPattern(expected.c_str() + 1, actual.c_str())) << actual;
    } else {
      EXPECT_EQ(actual, expected);
    }
  }
  // back() on an empty string is undefined. The check itself makes sure that the last line is
  // finished, also when the run fails.
  if (!result.stdoutText.empty()) {
    EXPECT_EQ(result.stdoutText.back(), '\n');
  }
  for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  if (c.writtenLevel != kNoLevel) {
    const std::string written = readText(dir_ / "out.zan");
    // Guards the read of the first byte: an empty out.zan ends the test here.
    ASSERT_FALSE(written.empty());
    // The cast matters where char is signed. Level 2 is stored as 0xA5, which would widen to -91
    // and give -254 after the XOR; as an unsigned byte it gives 2.
    EXPECT_EQ(static_cast<uint8_t>(written[0]) ^ 0xA7, c.writtenLevel);
  }
}

// A copy as strings, since the rows hold their lines in a vector.
const std::vector<std::string> kUsageLines(std::begin(kUsage), std::end(kUsage));
const std::vector<std::string> kMisformatted = {"Misformatted command string"};
const std::vector<std::string> kCompressed = {kEncodingTime, kRatio};
const std::vector<std::string> kDecompressed = {kDecodingTime, "Decompression is OK"};
// The time is expected on failure too, ahead of the verdict. Messages about the cause come before
// both, which is why they are added in front and not at the end.
const std::vector<std::string> kCompressFailed = {kEncodingTime, "Failed to compress file"};
const std::vector<std::string> kDecompressFailed = {kDecodingTime, "Failed to decompress file"};
// For files the decoder itself finds bad. A missing input or an unwritable output expects
// kDecompressFailed instead, with the cause on standard error.
const std::vector<std::string> kDamagedThenFailed = {"Compressed file is damaged or truncated",
                                                     kDecodingTime, "Failed to decompress file"};

// Puts the lines that name the cause in front of the common ending. NotP6 passes two lines and so
// expects four after the banner.
std::vector<std::string> compressFailedAfter(const std::vector<std::string>& pipelineLines) {
  std::vector<std::string> lines = pipelineLines;
  lines.insert(lines.end(), kCompressFailed.begin(), kCompressFailed.end());
  return lines;
}

// Rows go from the shape of the command through options and levels to files and damaged input. The
// level rows fix how text is read: "abc" counts as 0, "2x" as 2, and 99999999999 is clamped to
// 2147483647 and then refused. The /dev/full rows list no files, since that device accepts being
// opened and fails only when written to.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    testing::Values(
        CommandCase{"NoArguments", {}, kUsageLines, 0, {}, {}},
        CommandCase{"SingleC", {"c"}, kUsageLines, 0, {}, {}},
        CommandCase{"SingleD", {"d"}, kUsageLines, 0, {}, {}},
        CommandCase{
            "UnknownCommand", {"x", "in.ppm", "out.zan"}, kMisformatted, 1, {}, {"out.zan"}},
        CommandCase{
            "UpperCaseC", {"C", "in.ppm", "out.zan", "1"}, kMisformatted, 1, {}, {"out.zan"}},
        CommandCase{"UpperCaseD", {"D", "in.zan", "out.bmp"}, kMisformatted, 1, {}, {"out.bmp"}},
        CommandCase{
            "EmptyCommand", {"", "in.ppm", "out.zan", "1"}, kMisformatted, 1, {}, {"out.zan"}},
        CommandCase{"CompressWithoutOutput", {"c", "in.ppm"}, kMisformatted, 1, {}, {}},
        CommandCase{
            "CompressWithoutLevel", {"c", "in.ppm", "out.zan"}, kMisformatted, 1, {}, {"out.zan"}},
        CommandCase{"DecompressWithoutOutput", {"d", "in.zan"}, kMisformatted, 1, {}, {}},
        CommandCase{
            "Compress", {"c", "in.ppm", "out.zan", "1"}, kCompressed, 0, {"out.zan"}, {}, 1},
        CommandCase{"Decompress", {"d", "in.zan", "out.bmp"}, kDecompressed, 0, {"out.bmp"}, {}},
        CommandCase{"CompressWord",
                    {"compress", "in.ppm", "out.zan", "2"},
                    kCompressed,
                    0,
                    {"out.zan"},
                    {},
                    2},
        CommandCase{
            "DecodeWord", {"decode", "in.zan", "out.bmp"}, kDecompressed, 0, {"out.bmp"}, {}},
        CommandCase{"CompressIgnoresExtra",
                    {"c", "in.ppm", "out.zan", "0", "extra.zan"},
                    kCompressed,
                    0,
                    {"out.zan"},
                    {"extra.zan"},
                    0},
        CommandCase{"DecompressIgnoresExtra",
                    {"d", "in.zan", "out.bmp", "extra.bmp"},
                    kDecompressed,
                    0,
                    {"out.bmp"},
                    {"extra.bmp"}},
        CommandCase{"UnknownOptionToCompress",
                    {"c", "in.ppm", "out.zan", "0", "--fast"},
                    {"Unknown option --fast"},
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"UnknownOptionToDecompress",
                    {"d", "in.zan", "out.bmp", "extra.bmp", "--max-pixels"},
                    {"Unknown option --max-pixels"},
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"CompressionOptionToDecompress",
                    {"d", "in.zan", "out.bmp", "--framed"},
                    {"Unknown option --framed"},
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"OptionValueNotANumber",
                    {"d", "in.zan", "out.bmp", "--max-pixels=1e6"},
                    {"Invalid value in option --max-pixels=1e6"},
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"OptionValueBeyond64Bits",
                    {"d", "in.zan", "out.bmp", "--max-pixels=18446744073709551616"},
                    {"Invalid value in option --max-pixels=18446744073709551616"},
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"KnownOptionAmongIgnoredArguments",
                    {"c", "in.ppm", "out.zan", "0", "-x", "--force", "extra"},
                    kCompressed,
                    0,
                    {"out.zan"},
                    {},
                    0},
        CommandCase{"LevelWithoutDigits",
                    {"c", "in.ppm", "out.zan", "abc"},
                    kCompressed,
                    0,
                    {"out.zan"},
                    {},
                    0},
        CommandCase{"LevelWithTrailingText",
                    {"c", "in.ppm", "out.zan", "2x"},
                    kCompressed,
                    0,
                    {"out.zan"},
                    {},
                    2},
        CommandCase{"NegativeLevel",
                    {"c", "in.ppm", "out.zan", "-1"},
                    compressFailedAfter({"Unsupported level -1: use 0, 1 or 2"}),
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"LevelThree",
                    {"c", "in.ppm", "out.zan", "3"},
                    compressFailedAfter({"Unsupported level 3: use 0, 1 or 2"}),
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"LevelBeyondInt",
                    {"c", "in.ppm", "out.zan", "99999999999"},
                    compressFailedAfter({"Unsupported level 2147483647: use 0, 1 or 2"}),
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"MissingInputToCompress",
                    {"c", "missing.ppm", "out.zan", "0"},
                    compressFailedAfter({"Failed to open in file missing.ppm"}),
                    1,
                    {},
                    {"out.zan"},
                    kNoLevel,
                    "zantro: missing.ppm: No such file or directory\n"},
        CommandCase{"MissingInputToDecompress",
                    {"d", "missing.zan", "out.bmp"},
                    kDecompressFailed,
                    1,
                    {},
                    {"out.bmp"},
                    kNoLevel,
                    "zantro: missing.zan: No such file or directory\n"},
        CommandCase{
            "NotP6",
            {"c", "p3.ppm", "out.zan", "0"},
            compressFailedAfter({"Error: only P6 format is supported", "Failed to parse header"}),
            1,
            {},
            {"out.zan"}},
        CommandCase{"MaxvalAbove255",
                    {"c", "deep.ppm", "out.zan", "0"},
                    compressFailedAfter({"Unsupported format"}),
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"ImageTooLarge",
                    {"c", "huge.ppm", "out.zan", "0"},
                    compressFailedAfter({"Unsupported image size 20000000 x 1"}),
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"CompressedOutputDirectoryMissing",
                    {"c", "in.ppm", "no/out.zan", "0"},
                    kCompressFailed,
                    1,
                    {},
                    {"no"},
                    kNoLevel,
                    "zantro: no/out.zan: No such file or directory\n"},
        CommandCase{"BmpDirectoryMissing",
                    {"d", "in.zan", "no/out.bmp"},
                    kDecompressFailed,
                    1,
                    {},
                    {"no"},
                    kNoLevel,
                    "zantro: no/out.bmp: No such file or directory\n"},
        CommandCase{"CompressFull",
                    {"c", "in.ppm", "/dev/full", "1"},
                    compressFailedAfter({"Failed to write output file"}),
                    1,
                    {},
                    {},
                    kNoLevel,
                    "zantro: /dev/full: No space left on device\n"},
        CommandCase{"DecompressFull",
                    {"d", "in.zan", "/dev/full"},
                    kDecompressFailed,
                    1,
                    {},
                    {},
                    kNoLevel,
                    "zantro: /dev/full: No space left on device\n"},
        CommandCase{"SamePath", {"c", "in.ppm", "in.ppm", "0"}, kCompressed, 0, {"in.ppm"}, {}},
        CommandCase{
            "ForeignFile",
            {"d", "in.ppm", "out.bmp"},
            {"Compressed file is damaged or truncated", kDecodingTime, "Failed to decompress file"},
            1,
            {},
            {"out.bmp"}},
        CommandCase{"CoderError",
                    {"d", "coder_error.zan", "out.bmp"},
                    {},
                    1,
                    {},
                    {"out.bmp"},
                    kNoLevel,
                    kCoderError},
        CommandCase{"TruncatedFile",
                    {"d", "truncated.zan", "out.bmp"},
                    kDamagedThenFailed,
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"TinyFileClaimingAHugeImage",
                    {"d", "huge_claim.zan", "out.bmp"},
                    kDamagedThenFailed,
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"ClaimMemoryCannotHold",
                    {"d", "memory_claim.zan", "out.bmp"},
                    {"Not enough memory", kDecodingTime, "Failed to decompress file"},
                    1,
                    {},
                    {"out.bmp"},
                    kNoLevel,
                    "",
                    zantro_test_support::kSmallAddressSpaceBytes},
        // --max-pixels refuses a decompression bomb before anything large is allocated.
        CommandCase{"PixelLimitOneBelowTheImage",
                    {"d", "in.zan", "out.bmp", "--max-pixels=14"},
                    {"Image of 5 x 3 pixels is over the limit of 14", kDecodingTime,
                     "Failed to decompress file"},
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"PixelLimitAtTheImage",
                    {"d", "in.zan", "out.bmp", "--max-pixels=15"},
                    kDecompressed,
                    0,
                    {"out.bmp"},
                    {}},
        CommandCase{"PixelLimitZeroSetsNone",
                    {"d", "in.zan", "out.bmp", "--max-pixels=0"},
                    kDecompressed,
                    0,
                    {"out.bmp"},
                    {}},
        // And an image to compress, from its header, before its pixels are read.
        CommandCase{"PixelLimitOneBelowTheImageToCompress",
                    {"c", "in.ppm", "out.zan", "0", "--max-pixels=14"},
                    {"Image of 5 x 3 pixels is over the limit of 14", kEncodingTime,
                     "Failed to compress file"},
                    1,
                    {},
                    {"out.zan"}},
        CommandCase{"PixelLimitAtTheImageToCompress",
                    {"c", "in.ppm", "out.zan", "0", "--max-pixels=15"},
                    kCompressed,
                    0,
                    {"out.zan"},
                    {}},
        CommandCase{"PaletteCountFarAboveTheImage",
                    {"d", "palette_count.zan", "out.bmp"},
                    kDamagedThenFailed,
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"FirstPaletteEntryFlagged",
                    {"d", "flagged_palette.zan", "out.bmp"},
                    kDamagedThenFailed,
                    1,
                    {},
                    {"out.bmp"}},
        CommandCase{"AlphabetOnePastTheLimit",
                    {"d", "alphabet_2049.zan", "out.bmp"},
                    {},
                    1,
                    {},
                    {"out.bmp"},
                    kNoLevel,
                    kCoderError},
        CommandCase{"AlphabetAtTheLimit",
                    {"d", "alphabet_2048.zan", "out.bmp"},
                    kDecompressed,
                    0,
                    {"out.bmp"},
                    {}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
