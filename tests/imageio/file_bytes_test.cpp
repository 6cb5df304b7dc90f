#include "imageio/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>

#include "imageio/file_handle.h"
#include "temp_dir.h"

namespace zantro {
namespace {

// Bytes that differ from one position to the next, so that a lost or repeated block shows.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

std::string contentOf(const FileBytes& bytes) {
  return bytes.size == 0 ? std::string()
                         : std::string(reinterpret_cast<char*>(bytes.data), bytes.size);
}

// The sizes around a stream's first buffer of 64 KiB, where it grows.
constexpr size_t kSizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 7};

TEST(ReadFileBytes, ReadsARegularFileWhole) {
  TempDir dir;
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("data");
    const std::string expected = patterned(size);
    writeFile(path, expected);
    FileHandle file = openFile(path.c_str(), "rb");
    ASSERT_TRUE(file);
    FileBytes bytes;
    ASSERT_EQ(readFileBytes(file.get(), bytes), FileBytesStatus::ok);
    EXPECT_EQ(bytes.size, size);
    EXPECT_EQ(contentOf(bytes), expected);
  }
}

// The stream has buffered ahead of what was read: the bytes start where the reading stopped.
TEST(ReadFileBytes, ReadsFromTheStreamPosition) {
  TempDir dir;
  const std::string path = dir.file("data");
  const std::string whole = patterned(100000);
  writeFile(path, whole);
  FileHandle file = openFile(path.c_str(), "rb");
  ASSERT_TRUE(file);
  char head[10];
  ASSERT_EQ(std::fread(head, 1, sizeof head, file.get()), sizeof head);
  FileBytes bytes;
  ASSERT_EQ(readFileBytes(file.get(), bytes), FileBytesStatus::ok);
  EXPECT_EQ(contentOf(bytes), whole.substr(sizeof head));

  ASSERT_EQ(std::fseek(file.get(), 0, SEEK_END), 0);
  ASSERT_EQ(readFileBytes(file.get(), bytes), FileBytesStatus::ok);
  EXPECT_EQ(bytes.size, 0u);
}

// A pipe's size is unknown beforehand: its buffer grows until the writer closes its end.
TEST(ReadFileBytes, ReadsAFifoToItsEnd) {
  TempDir dir;
  const std::string path = dir.file("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string expected = patterned(size);
    // Opening either end waits for the other, so the writer runs beside the reader.
    std::thread writer([&] { writeFile(path, expected); });
    FileHandle file = openFile(path.c_str(), "rb");
    FileBytes bytes;
    const FileBytesStatus status =
        file ? readFileBytes(file.get(), bytes) : FileBytesStatus::readFailed;
    writer.join();
    ASSERT_TRUE(file);
    ASSERT_EQ(status, FileBytesStatus::ok);
    EXPECT_EQ(bytes.size, size);
    EXPECT_EQ(contentOf(bytes), expected);
  }
}

// A failed read leaves the bytes empty, whatever they held before, and errno as the read set it.
TEST(ReadFileBytes, ReportsStreamsThatCannotBeRead) {
  struct Case {
    const char* name;
    std::string path;
    const char* mode;
    int error;
  };
  TempDir dir;
  const std::string data = dir.file("data");
  writeFile(data, "abc");
  const Case cases[] = {
      {"a directory, which opens but cannot be read", dir.file(""), "rb", EISDIR},
      {"a stream open for writing only", dir.file("written"), "wb", EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes bytes;
    FileHandle before = openFile(data.c_str(), "rb");
    ASSERT_TRUE(before);
    ASSERT_EQ(readFileBytes(before.get(), bytes), FileBytesStatus::ok);
    FileHandle file = openFile(c.path.c_str(), c.mode);
    ASSERT_TRUE(file);
    errno = 0;
    EXPECT_EQ(readFileBytes(file.get(), bytes), FileBytesStatus::readFailed);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_EQ(bytes.size, 0u);
  }
}

}  // namespace
}  // namespace zantro
