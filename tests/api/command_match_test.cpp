// The library's output is the command's file: zantro_encode gives, byte for byte, what
// `zantro c` writes for the same pixels and level.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Checks that compressing in memory gives the same bytes as running the separate executable. For
// each subject and level the test writes the image as a PPM into a scratch directory, spawns the
// executable on it, waits for it to end, then reads its output and compares that with the
// encoder's own bytes. The scratch directory has to outlive both the child process and the read,
// because its destructor deletes the files.
extern char** environ;
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

// A directory of its own per test, removed with its files.
class ScratchDir {
 public:
  // Leaves path_ empty when all 100 attempts fail, so ok() has to be checked before file() is
  // used. The attempt number changes the name even if std::rand repeats itself.
  ScratchDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::error_code error;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / ("zantro_api_" + std::to_string(std::rand()) + "_" + std::to_string(attempt));
      // create_directory returns false for a directory that already exists, so only one made by
      // this call is adopted, and later deleted. With the error argument a failure leads to the
      // next attempt, not to an exception.
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
    }
  }
  ~ScratchDir() {
    // The files go first, since filesystem::remove deletes a directory only when it is empty. A
    // recorded file that was never written just makes std::remove fail, which is ignored.
    for (const std::string& name : created_) std::remove(name.c_str());
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  // A copy would delete the same directory a second time.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // Creates nothing on disk: it records the path for the destructor and returns a copy, which
  // stays valid when created_ grows.
  std::string file(const std::string& name) {
    created_.push_back(path_ + "/" + name);
    return created_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> created_;
};

void writeFile(const std::string& path, const Bytes& bytes) {
  // Binary mode keeps Windows from expanding 0x0A bytes. The stream closes on return, so the data
  // is written out before the child starts.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::string& path) {
  // A file that cannot be opened gives empty Bytes, which the caller has to check for.
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// Runs `zantro c input output level` with its report sent to /dev/null; the exit status, or
// -1 when the command did not run or end normally.
int runCompressCommand(const std::string& input, const std::string& output, int level) {
#ifdef _WIN32
  // The report stays on the test's own output: Windows starts a child with the parent's.
  const std::string levelText = std::to_string(level);
  const char* const argv[] = {ZANTRO_EXECUTABLE, "c",    input.c_str(), output.c_str(),
                              levelText.c_str(), nullptr};
  const intptr_t status = _spawnv(_P_WAIT, ZANTRO_EXECUTABLE, argv);
  return status < 0 ? -1 : static_cast<int>(status);
#else
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string levelText = std::to_string(level);
  char* const argv[] = {const_cast<char*>(ZANTRO_EXECUTABLE), const_cast<char*>("c"),
                        const_cast<char*>(input.c_str()),     const_cast<char*>(output.c_str()),
                        const_cast<char*>(levelText.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn returns an error number, not -1, and does not search PATH.
  const int spawned = posix_spawn(&child, ZANTRO_EXECUTABLE, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit status, so a crash becomes -1 here.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
#endif
}

// commandCaseName indexes its names by these values, so both lists must keep the same order.
enum class Subject { sample, small, oneColumn, noColumns };

Image subjectImage(Subject subject) {
  switch (subject) {
    case Subject::sample:
      return sampleImage();
    case Subject::small:
      return patternedImage(7, 5, 0, 3);
    case Subject::oneColumn:
      return patternedImage(1, 9, 0, 4);
    case Subject::noColumns:
      return blankImage(0, 4, 0);
  }
  return Image{};
}

using CommandCase = std::tuple<Subject, int>;

class CommandMatch : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandMatch, EncodeGivesTheCommandsFile) {
  const auto [subject, level] = GetParam();
  const Image image = subjectImage(subject);
  // Zero columns rightly give no bytes; for another subject, emptiness means the image was not
  // obtained.
  ASSERT_TRUE(subject == Subject::noColumns || !image.bytes.empty());
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string ppm = dir.file("in.ppm");
  const std::string zan = dir.file("out.zan");
  writeFile(ppm, ppmFile(image));
  ASSERT_EQ(runCompressCommand(ppm, zan, level), 0);
  const Bytes commandFile = readFile(zan);
  ASSERT_FALSE(commandFile.empty());
  EXPECT_EQ(encoded(image, level), commandFile);
  // The padding of the caller's rows does not reach the file either.
  EXPECT_EQ(encoded(withPadding(image, 2), level), commandFile);
}

std::string commandCaseName(const ::testing::TestParamInfo<CommandCase>& info) {
  const char* const names[] = {"sample", "small", "oneColumn", "noColumns"};
  return std::string(names[static_cast<int>(std::get<0>(info.param))]) + "_level" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Subjects, CommandMatch,
                         ::testing::Combine(::testing::Values(Subject::sample, Subject::small,
                                                              Subject::oneColumn,
                                                              Subject::noColumns),
                                            ::testing::Values(0, 1, 2)),
                         commandCaseName);

}  // namespace
}  // namespace zantro_api_test
