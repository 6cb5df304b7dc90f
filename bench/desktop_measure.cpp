// The gdk-pixbuf loader against gdk-pixbuf's own PNG loader, on one photograph
// (ZANTRO_BENCH_IMAGE, any format gdk-pixbuf reads; default the 17.9-megapixel picture of
// mate-backgrounds): the wall time and peak resident memory of a full-size load and of a
// 256-pixel thumbnail, each in a child process of its own, median of 5. Prints the table of
// docs/benchmarks.md.
//   desktop_measure LOADERS_CACHE MIME_DATA_DIR   (as the build tree has them:
//   build/release/desktop/gdk-pixbuf/loaders.cache build/release/desktop/gdk-pixbuf)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zantro/zantro.h"

namespace {

constexpr const char* kDefaultImage = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";
constexpr int kRepeats = 5;
constexpr int kThumbnail = 256;

struct Run {
  double seconds;
  long peak_kib;
};

// This process's peak resident memory in KiB (VmHWM: that of its own memory since it was
// started, where ru_maxrss would count what its starter held too).
long peakKiB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long peak = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
  }
  std::fclose(status);
  return peak;
}

// Loads path at full size or as a thumbnail, writing the seconds it took and the peak memory
// to standard output.
int loadOnce(const char* path, bool thumbnail) {
  auto start = std::chrono::steady_clock::now();
  GdkPixbuf* pixbuf = thumbnail ? gdk_pixbuf_new_from_file_at_size(path, kThumbnail, kThumbnail,
                                                                     nullptr)
                                : gdk_pixbuf_new_from_file(path, nullptr);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (pixbuf == nullptr) return 1;
  std::printf("%.6f %ld\n", seconds, peakKiB());
  return 0;
}

// Runs loadOnce in a fresh process of this program; a negative time when the load failed.
Run measure(const std::string& path, bool thumbnail) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {-1, 0};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string mode = thumbnail ? "thumbnail" : "full";
  char* arguments[] = {const_cast<char*>("desktop_measure"), const_cast<char*>("--load"),
                       const_cast<char*>(path.c_str()), mode.data(), nullptr};
  pid_t child = 0;
  int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  char text[64] = {0};
  ssize_t got = spawned == 0 ? read(pipe_ends[0], text, sizeof text - 1) : -1;
  close(pipe_ends[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  Run run{-1, 0};
  bool ok = spawned == 0 && got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            std::sscanf(text, "%lf %ld", &run.seconds, &run.peak_kib) == 2;
  return ok ? run : Run{-1, 0};
}

Run median(const std::string& path, bool thumbnail) {
  std::vector<Run> runs;
  for (int i = 0; i < kRepeats; ++i) runs.push_back(measure(path, thumbnail));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  return runs[kRepeats / 2];
}

bool writeZantro(GdkPixbuf* image, int32_t form, int threads, const std::string& path) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = form;
  options.threads = threads;
  uint8_t* out = nullptr;
  size_t size = 0;
  if (zantro_encode_ex(gdk_pixbuf_read_pixels(image),
                       static_cast<size_t>(gdk_pixbuf_get_rowstride(image)),
                       gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image), 0, &options,
                       &out, &size, nullptr) != ZANTRO_OK) {
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(out, 1, size, file) == size;
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  zantro_free(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--load") == 0) {
    return loadOnce(argv[2], std::strcmp(argv[3], "thumbnail") == 0);
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_measure LOADERS_CACHE MIME_DATA_DIR\n");
    return 2;
  }
  // The loader, and the MIME type gdk-pixbuf picks it by, from the build tree.
  setenv("GDK_PIXBUF_MODULE_FILE", argv[1], 1);
  setenv("XDG_DATA_DIRS", (std::string(argv[2]) + ":/usr/share").c_str(), 1);
  const char* source = std::getenv("ZANTRO_BENCH_IMAGE");
  if (source == nullptr) source = kDefaultImage;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(source, nullptr);
  if (loaded == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", source);
    return 1;
  }
  // Opaque RGB, as a Zantro file holds it.
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, gdk_pixbuf_get_width(loaded),
                                    gdk_pixbuf_get_height(loaded));
  gdk_pixbuf_composite_color(loaded, image, 0, 0, gdk_pixbuf_get_width(loaded),
                             gdk_pixbuf_get_height(loaded), 0, 0, 1, 1, GDK_INTERP_NEAREST,
                             255, 0, 0, 1, 0, 0);
  char folder[] = "/tmp/zantro_desktop_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  std::string framed = std::string(folder) + "/framed.zan";
  std::string classic = std::string(folder) + "/classic.zan";
  std::string png = std::string(folder) + "/image.png";
  if (!writeZantro(image, ZANTRO_FORM_FRAMED, 16, framed) ||
      !writeZantro(image, ZANTRO_FORM_CLASSIC, 1, classic) ||
      !gdk_pixbuf_save(image, png.c_str(), "png", nullptr, nullptr)) {
    std::fprintf(stderr, "cannot write the files\n");
    return 1;
  }
  std::printf("%s, %d x %d, %ld processors; median of %d runs, each in a process of its own\n\n",
              source, gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
              sysconf(_SC_NPROCESSORS_ONLN), kRepeats);
  std::printf("| file | full size | peak | %d-pixel thumbnail | peak |\n|---|---:|---:|---:|---:|\n",
              kThumbnail);
  const std::pair<const char*, std::string> files[] = {
      {"Zantro framed, level 0", framed}, {"Zantro classic, level 0", classic},
      {"PNG (gdk-pixbuf's saver, its own loader)", png}};
  for (const auto& [name, path] : files) {
    Run full = median(path, false);
    Run small = median(path, true);
    std::printf("| %s | %.3f s | %ld MiB | %.3f s | %ld MiB |\n", name, full.seconds,
                full.peak_kib / 1024, small.seconds, small.peak_kib / 1024);
  }
  for (const std::string& path : {framed, classic, png}) std::remove(path.c_str());
  rmdir(folder);
  return 0;
}
