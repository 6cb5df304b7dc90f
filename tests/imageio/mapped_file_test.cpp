#include "imageio/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "imageio/file_handle.h"
#include "temp_dir.h"
#include "tests/support/emulation.h"

namespace zantro {
namespace {

// Three pages and a bit, so that a position inside a later page is not page-aligned.
std::string pageBytes() {
  std::string bytes(3 * 4096 + 100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  return bytes;
}

struct PositionCase {
  const char* name;
  long position;  // where the stream stands when it is mapped
  bool maps;
};

std::ostream& operator<<(std::ostream& out, const PositionCase& c) { return out << c.name; }

class MappedFilePosition : public ::testing::TestWithParam<PositionCase> {};

// The mapping starts where the stream stands, as a read would, not at the file's first byte.
TEST_P(MappedFilePosition, HoldsTheBytesFromTheStreamsPosition) {
  const PositionCase& c = GetParam();
  TempDir dir;
  const std::string bytes = pageBytes();
  writeFile(dir.file("in"), bytes);
  FileHandle file = openFile(dir.file("in").c_str(), "rb");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fseek(file.get(), c.position, SEEK_SET), 0);
  MappedFile mapped;
  ASSERT_EQ(mapped.map(file.get()), c.maps);
  if (!c.maps) return;
  const size_t start = static_cast<size_t>(c.position);
  ASSERT_EQ(mapped.size(), bytes.size() - start);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(mapped.data()), mapped.size()) ==
              bytes.substr(start));
  EXPECT_FALSE(mapped.changed());
}

INSTANTIATE_TEST_SUITE_P(Cases, MappedFilePosition,
                         ::testing::Values(PositionCase{"FirstByte", 0, true},
                                           PositionCase{"InsideThePage", 17, true},
                                           PositionCase{"APageStart", 4096, true},
                                           PositionCase{"InsideALaterPage", 2 * 4096 + 5, true},
                                           PositionCase{"LastByte", 3 * 4096 + 99, true},
                                           PositionCase{"AtTheEnd", 3 * 4096 + 100, false}),
                         [](const ::testing::TestParamInfo<PositionCase>& info) {
                           return std::string(info.param.name);
                         });

// A file shortened under the mapping: a read past its new end, which would end the process
// with SIGBUS, gives zeros, and changed() says so; a shrink within the last page, which
// faults nowhere, is seen too.
TEST(MappedFile, ReportsAFileShortenedUnderIt) {
  if (!zantro_test_support::kFaultAddressesWork) GTEST_SKIP() << "no fault address here";
  for (const bool readPastTheEnd : {true, false}) {
    TempDir dir;
    writeFile(dir.file("in"), pageBytes());
    FileHandle file = openFile(dir.file("in").c_str(), "rb");
    ASSERT_TRUE(file);
    MappedFile mapped;
    ASSERT_TRUE(mapped.map(file.get()));
    ASSERT_EQ(truncate(dir.file("in").c_str(), readPastTheEnd ? 10 : 3 * 4096 + 50), 0);
    if (readPastTheEnd) {
      const volatile uint8_t* const data = mapped.data();
      EXPECT_EQ(data[2 * 4096], 0);
      EXPECT_EQ(data[mapped.size() - 1], 0);
    }
    EXPECT_TRUE(mapped.changed()) << "read past the end: " << readPastTheEnd;
  }
}

// A file written under the mapping, at any place and by any means, is changed: the bytes
// read from the mapping may mix two versions of it. The file's times are set far back first,
// so that a write within the file system's time step of the mapping is seen too.
struct WriteCase {
  const char* name;
  off_t at;           // where the bytes go
  std::string bytes;  // written there
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) { return out << c.name; }

class MappedFileWritten : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MappedFileWritten, IsChanged) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("in");
  writeFile(path, pageBytes());
  const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
  FileHandle file = openFile(path.c_str(), "rb");
  ASSERT_TRUE(file);
  MappedFile mapped;
  ASSERT_TRUE(mapped.map(file.get()));
  EXPECT_FALSE(mapped.changed());
  const int writer = open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(pwrite(writer, c.bytes.data(), c.bytes.size(), c.at),
            static_cast<ssize_t>(c.bytes.size()));
  close(writer);
  EXPECT_TRUE(mapped.changed());
}

INSTANTIATE_TEST_SUITE_P(Cases, MappedFileWritten,
                         ::testing::Values(WriteCase{"Header", 0, "P6"},
                                           WriteCase{"InALaterPage", 2 * 4096 + 7, "xyz"},
                                           WriteCase{"TheSameBytes", 0, pageBytes().substr(0, 9)},
                                           WriteCase{"PastTheEnd", 3 * 4096 + 100, "grown"}),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.name);
                         });

// Held pages keep the bytes they had, whatever happens to the file: rewritten, released, or
// cut short under the rest of the mapping (which then reads as zeros).
TEST(MappedFile, HeldStartKeepsItsBytes) {
  TempDir dir;
  const std::string path = dir.file("in");
  const std::string bytes = pageBytes();
  writeFile(path, bytes);
  FileHandle file = openFile(path.c_str(), "rb");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fseek(file.get(), 17, SEEK_SET), 0);
  MappedFile mapped;
  ASSERT_TRUE(mapped.map(file.get()));
  ASSERT_TRUE(mapped.holdStart(46));
  const std::string other(bytes.size(), 'x');
  const int writer = open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(pwrite(writer, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
  close(writer);
  const std::string start = bytes.substr(17, 4096 - 17);
  const auto held = [&mapped] {
    return std::string(reinterpret_cast<const char*>(mapped.data()), 4096 - 17);
  };
  EXPECT_TRUE(held() == start);
  EXPECT_EQ(mapped.data()[2 * 4096], 'x');
  mapped.releasePages();
  EXPECT_TRUE(held() == start);
  if (zantro_test_support::kFaultAddressesWork) {
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    const volatile uint8_t* const data = mapped.data();
    EXPECT_EQ(data[2 * 4096], 0);
    EXPECT_TRUE(held() == start);
  }
  EXPECT_TRUE(mapped.changed());
}

}  // namespace
}  // namespace zantro
