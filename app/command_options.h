#pragma once
// The options of a job: arguments after the required ones that begin with "--". Each is
// looked up in one table; an unknown option, or one that does not apply to the job, ends the
// run before anything is opened. Other extra arguments are ignored.

#include <cstdint>
#include <cstdio>

namespace zantro::app {

struct CommandOptions {
  // Binary data may go to a terminal.
  bool force = false;
  // The report keeps only its failure lines.
  bool quiet = false;
  // An image of more pixels is refused, from its header; 0 sets no limit.
  uint64_t maxPixels = 0;
  // Compression writes a framed file.
  bool framed = false;
  // Compression writes a framed file of dense strips (level 0 only).
  bool dense = false;
  // Threads to code with, when given; 0 means every core.
  bool threadsGiven = false;
  uint64_t threads = 0;
  // Rows per strip of a framed file, when given.
  bool stripRowsGiven = false;
  uint64_t stripRows = 0;
};

// The most threads an option may ask for: the library codes at most 16 strips at once.
constexpr uint64_t kMaxThreadsOption = 1024;

// Reads argv[first, argc) for the job named by command ('c', 'd' or 't'). On an unknown or
// malformed option, prints one line on report (unless it is null) and returns false; the
// other options are read all the same.
bool readCommandOptions(char command, int argc, char** argv, int first, CommandOptions& options,
                        FILE* report);

// The threads a job runs on: as --threads asks (0: every core); otherwise every core for a
// framed file and one for a classic file, whose records share out poorly.
int32_t jobThreads(const CommandOptions& options, bool framed);

}  // namespace zantro::app
