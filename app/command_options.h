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
  // Decoding refuses an image of more pixels; 0 sets no limit.
  uint64_t maxPixels = 0;
};

// Reads argv[first, argc) for the job named by command ('c' or 'd'). On an unknown or
// malformed option, prints one line on report (unless it is null) and returns false; the
// other options are read all the same.
bool readCommandOptions(char command, int argc, char** argv, int first, CommandOptions& options,
                        FILE* report);

}  // namespace zantro::app
