#include "imageio/mapped_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "imageio/file_handle.h"
#include "temp_dir.h"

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

// A file that grew is no harm: the mapping holds what was there.
TEST(MappedFile, IgnoresAFileThatGrew) {
  TempDir dir;
  writeFile(dir.file("in"), "abc");
  FileHandle file = openFile(dir.file("in").c_str(), "rb");
  ASSERT_TRUE(file);
  MappedFile mapped;
  ASSERT_TRUE(mapped.map(file.get()));
  writeFile(dir.file("in"), "abcdef");
  EXPECT_FALSE(mapped.changed());
}

}  // namespace
}  // namespace zantro
