#pragma once
// Runs the built zantro executable as a child process in a scratch directory and collects its
// exit, its standard output and error and the files it leaves. Standard output and error go to
// .stdout and .stderr in the directory (removed once read) unless a pipe is asked for. The
// report lines and checks that the command's tests share live here too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zantro::test {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A new empty directory under /tmp.
inline fs::path makeScratchDir() {
  char pattern[] = "/tmp/zantro_cli_XXXXXX";
  return mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
}

// Report lines starting with '~' are patterns: '#' is one digit, '*' one or more digits.
inline bool matchesPattern(const char* pattern, const char* text) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (; *pattern != '\0'; ++pattern) {
    if (*pattern == '*') {
      if (!isDigit(*text)) return false;
      while (isDigit(*text)) ++text;
    } else if (*pattern == '#' ? !isDigit(*text) : *pattern != *text) {
      return false;
    } else {
      ++text;
    }
  }
  return *text == '\0';
}

inline bool lineMatches(const std::string& expected, const std::string& actual) {
  return expected[0] == '~' ? matchesPattern(expected.c_str() + 1, actual.c_str())
                            : expected == actual;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const char* const kBanner = "Program name: Zantro";
const char* const kEncodingTime = "~Time for encoding *.### sec.";
const char* const kDecodingTime = "~Time for decoding *.### sec.";
const char* const kRatio = "~Compression ratio *.######";
const char* const kDecompressed = "Decompression is OK";
const char* const kCompressFailed = "Failed to compress file";
const char* const kDecompressFailed = "Failed to decompress file";

// Checks the banner and then each of lines against the report.
inline void expectReport(const std::vector<std::string>& report,
                         const std::vector<std::string>& lines) {
  ASSERT_EQ(report.size(), lines.size() + 1) << testing::PrintToString(report);
  EXPECT_EQ(report[0], kBanner);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lineMatches(lines[i], report[i + 1])) << lines[i] << " vs " << report[i + 1];
  }
}

// Files in dir and below whose name starts with '.': the command's temporary outputs once
// the run's own .stdout and .stderr are gone.
inline std::vector<std::string> hiddenFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

struct RunResult {
  std::vector<std::string> stdoutLines;
  std::string stdoutText;
  std::string stderrText;
  int status = -1;  // the exit status, or -1 when a signal ended the process
  int signal = 0;   // the signal that ended it, or 0
};

struct RunOptions {
  std::string stdinPath;   // a file, relative to the directory, as standard input
  off_t stdinOffset = 0;   // where standard input stands in that file
  bool stdinPipe = false;  // standard input a pipe fed with stdinBytes, then closed
  std::string stdinBytes;
  bool stdoutPipe = false;                   // standard output a pipe, read to its end
  rlim_t fileSizeLimit = RLIM_INFINITY;      // RLIMIT_FSIZE of the child
  rlim_t addressSpaceLimit = RLIM_INFINITY;  // RLIMIT_AS of the child
  int umask = -1;                            // the child's umask; -1 keeps the test's own
  int ignoredSignal = 0;                     // a signal the child starts with ignored, as nohup
  std::string stdoutPath;  // a file or device opened as standard output instead of .stdout
  std::string stderrPath;  // a file or device opened as standard error instead of .stderr
};

struct Child {
  pid_t pid = -1;
  int stdinWrite = -1;  // the test's ends of the pipes, when asked for
  int stdoutRead = -1;
  fs::path dir;
  RunOptions options;
};

// Starts zantro with args in dir. Everything the child needs is prepared before the fork.
inline Child startZantro(const fs::path& dir, const std::vector<std::string>& args,
                         const RunOptions& options = {}) {
  Child child;
  child.dir = dir;
  child.options = options;
  const std::string outPath = (dir / ".stdout").string();
  const std::string errPath = (dir / ".stderr").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ZANTRO_EXECUTABLE));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (options.stdinPipe && pipe2(inPipe, O_CLOEXEC) != 0) return child;
  if (options.stdoutPipe && pipe2(outPipe, O_CLOEXEC) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = options.stdinPipe           ? inPipe[0]
                   : options.stdinPath.empty() ? STDIN_FILENO
                                               : open(options.stdinPath.c_str(), O_RDONLY);
    const int out = options.stdoutPipe ? outPipe[1]
                    : !options.stdoutPath.empty()
                        ? open(options.stdoutPath.c_str(), O_WRONLY)
                        : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = !options.stderrPath.empty()
                        ? open(options.stderrPath.c_str(), O_WRONLY)
                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    if (options.stdinOffset != 0 && lseek(0, options.stdinOffset, SEEK_SET) < 0) _exit(127);
    // Signals that dump core would otherwise leave large files behind.
    const rlimit noCore{0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(127);
    if (options.ignoredSignal != 0) signal(options.ignoredSignal, SIG_IGN);
    const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
    const rlimit addressSpace{options.addressSpaceLimit, options.addressSpaceLimit};
    if ((fileSize.rlim_cur != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ||
        (addressSpace.rlim_cur != RLIM_INFINITY && setrlimit(RLIMIT_AS, &addressSpace) != 0)) {
      _exit(127);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    execv(ZANTRO_EXECUTABLE, argv.data());
    _exit(127);
  }
  if (options.stdinPipe) {
    close(inPipe[0]);
    child.stdinWrite = inPipe[1];
  }
  if (options.stdoutPipe) {
    close(outPipe[1]);
    child.stdoutRead = outPipe[0];
  }
  return child;
}

// Feeds and drains the child's pipes, waits for it to end and collects what it printed.
inline RunResult finishZantro(Child& child) {
  RunResult result;
  std::thread feeder;
  if (child.stdinWrite >= 0) {
    feeder = std::thread([&child] {
      // A child that stops reading makes the write fail here instead of ending the tests.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const std::string& bytes = child.options.stdinBytes;
      for (size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = write(child.stdinWrite, bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) break;
        at += static_cast<size_t>(wrote);
      }
      close(child.stdinWrite);
    });
  }
  if (child.stdoutRead >= 0) {
    char buffer[1 << 16];
    for (ssize_t got; (got = read(child.stdoutRead, buffer, sizeof buffer)) > 0;) {
      result.stdoutText.append(buffer, static_cast<size_t>(got));
    }
    close(child.stdoutRead);
  }
  if (feeder.joinable()) feeder.join();
  int waitStatus = 0;
  if (child.pid > 0) waitpid(child.pid, &waitStatus, 0);
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  result.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  if (child.stdoutRead < 0) result.stdoutText = readText(child.dir / ".stdout");
  result.stderrText = readText(child.dir / ".stderr");
  fs::remove(child.dir / ".stdout");
  fs::remove(child.dir / ".stderr");
  result.stdoutLines = splitLines(result.stdoutText);
  return result;
}

// A pseudo-terminal in raw mode, so that bytes pass unchanged; a child opens path, and the test
// reads what it wrote from the other end. The test holds the terminal open itself until it
// finishes reading, so that the reads end only once the child is done.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (terminal_ >= 0 && tcgetattr(terminal_, &settings) == 0) {
      cfmakeraw(&settings);
      if (tcsetattr(terminal_, TCSANOW, &settings) == 0) path_ = name;
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    finishReading();
    if (master_ >= 0) close(master_);
  }
  // Empty when no pseudo-terminal could be made.
  const std::string& path() const { return path_; }
  // Reads on a thread of its own until every writer has closed the terminal.
  void startReading() {
    reader_ = std::thread([this] {
      char buffer[1 << 12];
      for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;) {
        received_.append(buffer, static_cast<size_t>(got));
      }
    });
  }
  std::string finishReading() {
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
  std::string path_;
  std::thread reader_;
  std::string received_;
};

inline RunResult runZantro(const fs::path& dir, const std::vector<std::string>& args,
                           const RunOptions& options = {}) {
  Child child = startZantro(dir, args, options);
  return finishZantro(child);
}

// A 1 x 1 level-0 compressed file whose first payload claims an alphabet of 5000 symbols,
// which the entropy coder refuses.
inline std::string coderErrorFile() {
  std::string bytes;
  auto word = [&bytes](uint32_t value, uint32_t mask) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(((value ^ mask) >> (8 * i)) & 0xFF);
  };
  bytes += static_cast<char>(0xA7);  // level 0
  word(1, 0x5A3C96E1u);
  word(1, 0x5A3C96E1u);
  const uint32_t payload[] = {0, 1, 5000};
  word(sizeof payload + 8, 0x5A3C96E1u);
  for (uint32_t value : payload) word(value, 0xA7A7A7A7u);
  bytes += std::string(200, static_cast<char>(0xA7));
  return bytes;
}

}  // namespace zantro::test
