#pragma once
// A test-only temporary file: a unique path, removed when the object goes out of scope.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zantro::testing {

class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/zantro_codec_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      close(fd);
      path_ = name;
    }
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const char* path() const { return path_.c_str(); }
  bool valid() const { return !path_.empty(); }

 private:
  std::string path_;
};

}  // namespace zantro::testing
