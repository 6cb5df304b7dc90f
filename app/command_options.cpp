#include "app/command_options.h"

#include <cstring>
#include <thread>

namespace zantro::app {
namespace {

constexpr const char* kOptionPrefix = "--";
constexpr const char* kBothJobs = "cd";
constexpr const char* kCompressionOnly = "c";
constexpr const char* kEveryJob = "cdt";
// A strip of more rows than an image may have is no strip the format can hold.
constexpr uint64_t kMaxStripRowsOption = uint64_t{1} << 24;

// How an option's text after its name sets the options; false for a value it refuses.
using OptionReader = bool (*)(const char* value, CommandOptions& options);

struct OptionRow {
  const char* name;  // with its "=" when it takes a value
  const char* jobs;  // the commands it applies to
  OptionReader read;
};

// A whole decimal number without sign, within 64 bits.
bool readCount(const char* text, uint64_t& count) {
  constexpr uint64_t kMaxBeforeDigit = UINT64_MAX / 10;
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    const auto next = static_cast<uint64_t>(*digit - '0');
    if (value > kMaxBeforeDigit || value * 10 > UINT64_MAX - next) return false;
    value = value * 10 + next;
  }
  count = value;
  return true;
}

bool readForce(const char*, CommandOptions& options) {
  options.force = true;
  return true;
}

bool readQuiet(const char*, CommandOptions& options) {
  options.quiet = true;
  return true;
}

bool readMaxPixels(const char* value, CommandOptions& options) {
  return readCount(value, options.maxPixels);
}

bool readFramed(const char*, CommandOptions& options) {
  options.framed = true;
  return true;
}

bool readDense(const char*, CommandOptions& options) {
  options.dense = true;
  options.framed = true;
  return true;
}

bool readThreads(const char* value, CommandOptions& options) {
  options.threadsGiven = true;
  return readCount(value, options.threads) && options.threads <= kMaxThreadsOption;
}

bool readStripRows(const char* value, CommandOptions& options) {
  options.stripRowsGiven = true;
  return readCount(value, options.stripRows) && options.stripRows >= 1 &&
         options.stripRows <= kMaxStripRowsOption;
}

constexpr OptionRow kOptions[] = {
    {"--force", kBothJobs, readForce},
    {"--quiet", kBothJobs, readQuiet},
    {"--max-pixels=", kEveryJob, readMaxPixels},
    {"--framed", kCompressionOnly, readFramed},
    {"--dense", kCompressionOnly, readDense},
    {"--threads=", kEveryJob, readThreads},
    {"--strip-rows=", kCompressionOnly, readStripRows},
};

// The row whose name argument spells, and where its value starts; null for none.
const OptionRow* findOption(const char* argument, const char*& value) {
  for (const OptionRow& row : kOptions) {
    const size_t length = std::strlen(row.name);
    const bool takesValue = row.name[length - 1] == '=';
    if (std::strncmp(argument, row.name, length) != 0) continue;
    if (!takesValue && argument[length] != '\0') continue;
    value = argument + length;
    return &row;
  }
  return nullptr;
}

}  // namespace

bool readCommandOptions(char command, int argc, char** argv, int first, CommandOptions& options,
                        FILE* report) {
  // Every option is read, so that each one given is known even after a bad one; the first
  // bad one is the one reported.
  const char* refusal = nullptr;
  const char* refused = nullptr;
  for (int index = first; index < argc; ++index) {
    const char* argument = argv[index];
    if (std::strncmp(argument, kOptionPrefix, std::strlen(kOptionPrefix)) != 0) continue;
    const char* value = nullptr;
    const OptionRow* row = findOption(argument, value);
    const char* fault = nullptr;
    if (row == nullptr || std::strchr(row->jobs, command) == nullptr) {
      fault = "Unknown option";
    } else if (!row->read(value, options)) {
      fault = "Invalid value in option";
    }
    if (fault != nullptr && refusal == nullptr) {
      refusal = fault;
      refused = argument;
    }
  }
  if (refusal != nullptr) {
    if (report != nullptr) std::fprintf(report, "%s %s\n", refusal, refused);
    return false;
  }
  if (options.stripRowsGiven && !options.framed) {
    if (report != nullptr) std::fprintf(report, "Option --strip-rows needs --framed\n");
    return false;
  }
  return true;
}

int32_t jobThreads(const CommandOptions& options, bool framed) {
  if (options.threadsGiven && options.threads != 0) return static_cast<int32_t>(options.threads);
  if (!options.threadsGiven && !framed) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? static_cast<int32_t>(cores < 1024 ? cores : 1024) : 1;
}

}  // namespace zantro::app
