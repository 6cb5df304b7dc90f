// The zantro command: c input output level compresses a PPM or PNG image (--framed for a
// framed file), d input output restores either form as a BMP, PPM or PNG, t file... tests
// files. Runs one job, times it and prints the run report: on standard
// output, or on standard error when the job's output is standard output itself, so that the data
// stays clean.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_options.h"
#include "app/compress_job.h"
#include "app/decompress_job.h"
#include "app/test_job.h"
#include "app/output_file.h"
#include "app/platform.h"
#include "imageio/decimal.h"
#include "zantro/zantro.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
// Argument counts, the program's own name included.
constexpr int kMinArguments = 3;
constexpr int kCompressArguments = 5;
constexpr int kDecompressArguments = 4;
constexpr int kOutputArgument = 3;
constexpr double kSecondsPerMillisecond = 0.001;

using Clock = std::chrono::steady_clock;

// Whole milliseconds between two readings, as the signed 32-bit count the report uses.
double elapsedSeconds(Clock::time_point start, Clock::time_point end) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
  return static_cast<int32_t>(milliseconds.count()) * kSecondsPerMillisecond;
}

int finish(FILE* report, int status) {
  std::fflush(report);
  return status;
}

int printUsage(FILE* report) {
  std::fprintf(report,
               "Compress only PPM formatted data and support only P6, one byte color deapth\n");
  std::fprintf(report, "Usage for compression  :   c input output level\n");
  std::fprintf(report, "Usage for decompression:   d input output\n");
  std::fprintf(report, "Level must be integer:     0,1,2\n");
  return finish(report, kExitSuccess);
}

int misformatted(FILE* report) {
  std::fprintf(report, "Misformatted command string\n");
  return finish(report, kExitFailure);
}

// The entropy coder's refusal: its own three-piece message on standard error and status 1,
// with no time line.
int endOnCoderFault(FILE* report, const char* fault) {
  std::fflush(report);
  std::fprintf(stderr, "\n\n -> Arithmetic coding error: %s\n Execution terminated!\n", fault);
  return finish(stderr, kExitFailure);
}

int runCompression(int argc, char** argv, FILE* report) {
  if (argc < kCompressArguments) {
    return misformatted(report);
  }
  zantro::app::CommandOptions options;
  if (!zantro::app::readCommandOptions('c', argc, argv, kCompressArguments, options, report)) {
    return finish(report, kExitFailure);
  }
  const Clock::time_point start = Clock::now();
  const int32_t level = zantro::parseDecimal(argv[4]);
  // Levels 1 and 2 keep their low bits in a palette that only classic strips carry.
  if (options.dense && level != 0) {
    std::fprintf(report, "Option --dense needs level 0\n");
    return finish(report, kExitFailure);
  }
  double ratio = 0.0;
  const zantro::app::JobResult result =
      zantro::app::compressFile(argv[2], argv[3], level, options, report, ratio);
  const Clock::time_point end = Clock::now();
  if (result.coderFault != nullptr) return endOnCoderFault(report, result.coderFault);
  if (!options.quiet) {
    std::fprintf(report, "Time for encoding %2.3f sec.\n", elapsedSeconds(start, end));
  }
  if (!result.ok) {
    std::fprintf(report, "Failed to compress file\n");
    return finish(report, kExitFailure);
  }
  if (!options.quiet) std::fprintf(report, "Compression ratio %f\n", ratio);
  return finish(report, kExitSuccess);
}

int runDecompression(int argc, char** argv, FILE* report) {
  if (argc < kDecompressArguments) {
    return misformatted(report);
  }
  zantro::app::CommandOptions options;
  if (!zantro::app::readCommandOptions('d', argc, argv, kDecompressArguments, options, report)) {
    return finish(report, kExitFailure);
  }
  const Clock::time_point start = Clock::now();
  const zantro::app::JobResult result =
      zantro::app::decompressFile(argv[2], argv[3], options, report);
  const Clock::time_point end = Clock::now();
  if (result.coderFault != nullptr) return endOnCoderFault(report, result.coderFault);
  if (!options.quiet) {
    std::fprintf(report, "Time for decoding %2.3f sec.\n", elapsedSeconds(start, end));
  }
  if (!result.ok) {
    std::fprintf(report, "Failed to decompress file\n");
    return finish(report, kExitFailure);
  }
  if (!options.quiet) std::fprintf(report, "Decompression is OK\n");
  return finish(report, kExitSuccess);
}

// zantro t FILE...: decodes each file, writing nothing; status 1 when any fails.
int runTest(int argc, char** argv, FILE* report) {
  zantro::app::CommandOptions options;
  if (!zantro::app::readCommandOptions('t', argc, argv, kMinArguments - 1, options, report)) {
    return finish(report, kExitFailure);
  }
  const bool allDecoded = zantro::app::testFiles(argc, argv, kMinArguments - 1, options, report);
  return finish(report, allDecoded ? kExitSuccess : kExitFailure);
}

// The strips' figure in --help, in the binary megapixels the documents use.
constexpr double kPixelsPerMegapixel = 1 << 20;

// --help: the usage lines as they are, then the framed form, the test command and the
// options.
int printHelp(FILE* report) {
  printUsage(report);
  std::fprintf(report,
               "Usage for testing      :   t file...\n"
               "\n"
               "  c input output level --framed   writes a framed file: strips coded on every core,\n"
               "                                  checksums and an index\n"
               "  d input output                  reads classic and framed files alike\n"
               "  t file...                       decodes each file without writing anything: one\n"
               "                                  line per file, status 1 if any fails\n"
               "\n"
               "Options, after the required arguments:\n"
               "  --threads=N      threads to code with, 0 for every core; framed files use every\n"
               "                   core unless told, classic files one (c, d, t)\n"
               "  --strip-rows=R   rows per strip of a framed file (c --framed); by default strips\n"
               "                   of about %.2f megapixels, at most %d of them, at least %d rows\n"
               "  --dense          a framed file of dense strips, smaller and slower (c, level 0)\n"
               "  --max-pixels=N   refuses an image of more pixels, before reading its pixels\n"
               "                   (c, d, t)\n"
               "  --force, --quiet (c, d)\n"
               "  --help, --version\n",
               static_cast<double>(ZANTRO_DEFAULT_STRIP_PIXELS) / kPixelsPerMegapixel,
               ZANTRO_DEFAULT_STRIPS, ZANTRO_DEFAULT_MIN_STRIP_ROWS);
  return finish(report, kExitSuccess);
}

// Where the report goes: standard error when the job writes its data to standard output.
FILE* reportStream(int argc, char** argv) {
  const bool job = argc >= kMinArguments && (argv[1][0] == 'c' || argv[1][0] == 'd');
  const bool hasOutput = argc > kOutputArgument;
  return job && hasOutput && zantro::app::namesStandardOutput(argv[kOutputArgument]) ? stderr
                                                                                     : stdout;
}

// True when the job's options hold --quiet, which leaves out the banner: they are read once
// in silence before it, and again with their messages when the job starts.
bool quietRun(int argc, char** argv) {
  if (argc < kMinArguments) return false;
  const char command = argv[1][0];
  const int first = command == 'c' ? kCompressArguments : kDecompressArguments;
  if (command != 'c' && command != 'd') return false;
  zantro::app::CommandOptions options;
  zantro::app::readCommandOptions(command, argc, argv, first, options, nullptr);
  return options.quiet;
}

}  // namespace

int main(int argc, char** argv) {
  zantro::app::startCommand(argc, argv);
  FILE* const report = reportStream(argc, argv);
  if (!quietRun(argc, argv)) std::fprintf(report, "Program name: Zantro\n");
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(report, "zantro %s\n", zantro_version_string());
    return finish(report, kExitSuccess);
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return printHelp(report);
  if (argc < kMinArguments) {
    return printUsage(report);
  }
  switch (argv[1][0]) {
    case 'c':
      return runCompression(argc, argv, report);
    case 'd':
      return runDecompression(argc, argv, report);
    case 't':
      return runTest(argc, argv, report);
    default:
      return misformatted(report);
  }
}
