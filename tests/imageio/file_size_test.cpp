#include "imageio/file_size.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/bmp_writer.h"
#include "imageio/file_handle.h"
#include "temp_dir.h"

namespace zantro {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  FileHandle file = openFile(path.c_str(), "wb");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
}

TEST(FileSize, CountsTheBytesAReaderReceives) {
  TempDir dir;
  EXPECT_EQ(fileSize(dir.file("missing").c_str()), -1);

  writeFile(dir.file("empty"), "");
  EXPECT_EQ(fileSize(dir.file("empty").c_str()), 0);

  // Several count blocks and a partial one.
  const std::string large(3 * 64 * 1024 + 7, '\xff');
  writeFile(dir.file("large"), large);
  EXPECT_EQ(fileSize(dir.file("large").c_str()), static_cast<int64_t>(large.size()));

  const std::vector<uint8_t> row(3 * 3, 0x5a);
  const uint8_t* rows[] = {row.data(), row.data()};
  const std::string bmp = dir.file("image.bmp");
  ASSERT_TRUE(writeBmp(bmp.c_str(), rows, 3, 2));
  EXPECT_EQ(fileSize(bmp.c_str()), 54 + 2 * 12);
}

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
