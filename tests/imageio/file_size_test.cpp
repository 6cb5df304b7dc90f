/*
 * Checks that streamBytesLeft gives a regular file's size minus the position the caller has read
 * to, and INT64_MAX for an in-memory stream, a pipe or a null pointer.
 */
#include "imageio/file_size.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "imageio/file_handle.h"
#include "temp_dir.h"

namespace zantro {
namespace {

TEST(StreamBytesLeft, KnowsRegularFilesOnly) {
  TempDir dir;
  const std::string path = dir.file("data");
  writeFile(path, std::string(1000, 'a'));
  FileHandle file = openFile(path.c_str(), "rb");
  ASSERT_TRUE(file);
  EXPECT_EQ(streamBytesLeft(file.get()), 1000);
  // The stream buffers ahead of what was read; only what was read counts.
  char head[10];
  ASSERT_EQ(std::fread(head, 1, sizeof head, file.get()), sizeof head);
  EXPECT_EQ(streamBytesLeft(file.get()), 990);
  // Seeking past the end succeeds on a regular file, leaving the position at 5000 in a file of
  // 1000 bytes; the count must stop at 0 and not become -4000.
  ASSERT_EQ(std::fseek(file.get(), 5000, SEEK_SET), 0);
  EXPECT_EQ(streamBytesLeft(file.get()), 0);

  char memory[] = "abc";
  FileHandle inMemory(fmemopen(memory, 3, "rb"));
  ASSERT_TRUE(inMemory);
  EXPECT_EQ(streamBytesLeft(inMemory.get()), INT64_MAX);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FileHandle pipeReader(fdopen(ends[0], "rb"));
  ASSERT_TRUE(pipeReader);
  close(ends[1]);
  EXPECT_EQ(streamBytesLeft(pipeReader.get()), INT64_MAX);

  EXPECT_EQ(streamBytesLeft(nullptr), INT64_MAX);
}

}  // namespace
}  // namespace zantro
