#include "imageio/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>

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
    FileBytes bytes;
    ASSERT_EQ(readFileBytes(path.c_str(), bytes), FileBytesStatus::ok);
    EXPECT_EQ(bytes.size, size);
    EXPECT_EQ(contentOf(bytes), expected);
  }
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
    FileBytes bytes;
    const FileBytesStatus status = readFileBytes(path.c_str(), bytes);
    writer.join();
    ASSERT_EQ(status, FileBytesStatus::ok);
    EXPECT_EQ(bytes.size, size);
    EXPECT_EQ(contentOf(bytes), expected);
  }
}

// A failure leaves the bytes empty, whatever they held before.
TEST(ReadFileBytes, ReportsFilesThatCannotBeRead) {
  TempDir dir;
  const std::string path = dir.file("data");
  writeFile(path, "abc");
  FileBytes bytes;
  ASSERT_EQ(readFileBytes(path.c_str(), bytes), FileBytesStatus::ok);

  EXPECT_EQ(readFileBytes(dir.file("missing").c_str(), bytes), FileBytesStatus::openFailed);
  EXPECT_EQ(bytes.data, nullptr);
  EXPECT_EQ(bytes.size, 0u);

  ASSERT_EQ(readFileBytes(path.c_str(), bytes), FileBytesStatus::ok);
  // A directory opens for reading but fails at the first read.
  EXPECT_EQ(readFileBytes(dir.file("").c_str(), bytes), FileBytesStatus::readFailed);
  EXPECT_EQ(bytes.data, nullptr);
  EXPECT_EQ(bytes.size, 0u);
}

}  // namespace
}  // namespace zantro
