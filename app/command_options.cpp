#include "app/command_options.h"

#include <cstring>

namespace zantro::app {
namespace {

constexpr const char* kOptionPrefix = "--";
constexpr const char* kBothJobs = "cd";
constexpr const char* kDecodingOnly = "d";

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

constexpr OptionRow kOptions[] = {
    {"--force", kBothJobs, readForce},
    {"--quiet", kBothJobs, readQuiet},
    {"--max-pixels=", kDecodingOnly, readMaxPixels},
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
  if (refusal == nullptr) return true;
  if (report != nullptr) std::fprintf(report, "%s %s\n", refusal, refused);
  return false;
}

}  // namespace zantro::app
