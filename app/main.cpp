// The zantro command: c input output level compresses a PPM image, d input output restores
// it as a BMP. Runs one pipeline, times it and prints the run report on standard output.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "app/file_jobs.h"
#include "imageio/decimal.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
// Argument counts, the program's own name included.
constexpr int kMinArguments = 3;
constexpr int kCompressArguments = 5;
constexpr int kDecompressArguments = 4;
constexpr double kSecondsPerMillisecond = 0.001;

using Clock = std::chrono::steady_clock;

// Whole milliseconds between two readings, as the signed 32-bit count the report uses.
double elapsedSeconds(Clock::time_point start, Clock::time_point end) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
  return static_cast<int32_t>(milliseconds.count()) * kSecondsPerMillisecond;
}

int finish(int status) {
  std::fflush(stdout);
  return status;
}

int printUsage() {
  std::printf("Compress only PPM formatted data and support only P6, one byte color deapth\n");
  std::printf("Usage for compression  :   c input output level\n");
  std::printf("Usage for decompression:   d input output\n");
  std::printf("Level must be integer:     0,1,2\n");
  return finish(kExitSuccess);
}

int misformatted() {
  std::printf("Misformatted command string\n");
  return finish(kExitFailure);
}

int runCompression(int argc, char** argv) {
  if (argc < kCompressArguments) {
    return misformatted();
  }
  const Clock::time_point start = Clock::now();
  const int32_t level = zantro::parseDecimal(argv[4]);
  double ratio = 0.0;
  const bool compressed = zantro::app::compressFile(argv[2], argv[3], level, ratio);
  const Clock::time_point end = Clock::now();
  std::printf("Time for encoding %2.3f sec.\n", elapsedSeconds(start, end));
  if (!compressed) {
    std::printf("Failed to compress file\n");
    return finish(kExitFailure);
  }
  std::printf("Compression ratio %f\n", ratio);
  return finish(kExitSuccess);
}

int runDecompression(int argc, char** argv) {
  if (argc < kDecompressArguments) {
    return misformatted();
  }
  const Clock::time_point start = Clock::now();
  const bool decompressed = zantro::app::decompressFile(argv[2], argv[3]);
  const Clock::time_point end = Clock::now();
  std::printf("Time for decoding %2.3f sec.\n", elapsedSeconds(start, end));
  if (!decompressed) {
    std::printf("Failed to decompress file\n");
    return finish(kExitFailure);
  }
  std::printf("Decompression is OK\n");
  return finish(kExitSuccess);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("Program name: Zantro\n");
  if (argc < kMinArguments) {
    return printUsage();
  }
  switch (argv[1][0]) {
    case 'c':
      return runCompression(argc, argv);
    case 'd':
      return runDecompression(argc, argv);
    default:
      return misformatted();
  }
}
