#pragma once
// A progress line for a long run: on standard error, only when it is a terminal, for images of
// more than kProgressLinePixels, never with --quiet. It is rewritten in place ("Compressing:
// 42%") and wiped before anything else is printed, so that every other message stays as it is
// and nothing of it reaches a pipe or a file.

#include <cstdint>
#include <cstdio>

#include "app/command_options.h"
#include "zantro/zantro.h"

namespace zantro::app {

// About 50 megapixels: below, a run takes a few seconds at most and needs no line.
constexpr int64_t kProgressLinePixels = 50000000;

// True when standard error is a terminal.
bool errorIsTerminal();

class ProgressLine {
 public:
  // verb: "Compressing" or "Decompressing".
  explicit ProgressLine(const char* verb) : verb_(verb) {}
  ~ProgressLine() { wipe(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Asks the library for progress in settings when the run is one that shows the line.
  void attach(zantro_options& settings, const CommandOptions& options, int64_t pixels);
  // Removes the line, if shown; call before printing anything after the run.
  void wipe();

 private:
  static int tell(void* user, int32_t rowsDone, int32_t rowsTotal);

  const char* verb_;
  int percent_ = -1;
  bool shown_ = false;
};

}  // namespace zantro::app
