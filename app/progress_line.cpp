/*
 * Shows the library's progress calls as a percentage on standard error. attach() registers tell()
 * with this object as its user pointer, so the object must outlive the run; shown_ makes wipe() do
 * nothing unless tell() has printed.
 */
#include "app/progress_line.h"

namespace zantro::app {

void ProgressLine::attach(zantro_options& settings, const CommandOptions& options,
                          int64_t pixels) {
  if (options.quiet || pixels <= kProgressLinePixels || !errorIsTerminal()) return;
  settings.progress = tell;
  settings.progress_user = this;
}

int ProgressLine::tell(void* user, int32_t rowsDone, int32_t rowsTotal) {
  ProgressLine& line = *static_cast<ProgressLine*>(user);
  // Multiplied in 64 bits: 30000000 rows times 100 would overflow 32.
  const int percent =
      rowsTotal > 0 ? static_cast<int>(int64_t{rowsDone} * 100 / rowsTotal) : 100;
  if (percent == line.percent_) return 0;
  line.percent_ = percent;
  std::fprintf(stderr, "\r%s: %3d%%", line.verb_, percent);
  std::fflush(stderr);
  line.shown_ = true;
  return 0;
}

void ProgressLine::wipe() {
  if (!shown_) return;
  // Spaces over the longest line ("Decompressing: 100%"), and back to its start.
  std::fprintf(stderr, "\r%24s\r", "");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace zantro::app
