// The strings an integrator shows: a sentence for every status, known or not, and the
// version of the library actually linked, which must be the one the header describes.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

TEST(StatusText, EveryStatusHasItsOwnSentence) {
  std::set<std::string> sentences;
  for (int value = ZANTRO_OK; value <= ZANTRO_ERROR_NEED_INPUT; ++value) {
    const char* text = zantro_status_text(static_cast<zantro_status>(value));
    ASSERT_NE(text, nullptr) << value;
    EXPECT_GT(std::strlen(text), 0u) << value;
    sentences.insert(text);
  }
  EXPECT_EQ(sentences.size(), size_t{ZANTRO_ERROR_NEED_INPUT + 1});
}

// Values past the last status, as a newer header or a C caller may pass; in C++ they stay
// within the enumeration's own range (0..15) to be well-defined.
TEST(StatusText, UnknownValuesStillGetASentence) {
  for (int value : {ZANTRO_ERROR_NEED_INPUT + 1, 15}) {
    const char* text = zantro_status_text(static_cast<zantro_status>(value));
    ASSERT_NE(text, nullptr) << value;
    EXPECT_GT(std::strlen(text), 0u) << value;
  }
}

// The names a binding lists the statuses by: every known value has its enumerator's name, and
// the list ends, with NULL, just past the last one.
TEST(StatusName, NamesEveryKnownStatusAndEndsAfterTheLast) {
  struct Row {
    zantro_status status;
    const char* name;
  };
  const Row rows[] = {{ZANTRO_OK, "ZANTRO_OK"},
                      {ZANTRO_ERROR_DAMAGED, "ZANTRO_ERROR_DAMAGED"},
                      {ZANTRO_ERROR_STOPPED, "ZANTRO_ERROR_STOPPED"},
                      {ZANTRO_ERROR_UNSUPPORTED_VERSION, "ZANTRO_ERROR_UNSUPPORTED_VERSION"},
                      {ZANTRO_ERROR_NEED_INPUT, "ZANTRO_ERROR_NEED_INPUT"}};
  for (const Row& row : rows) EXPECT_STREQ(zantro_status_name(row.status), row.name);
  for (int value = ZANTRO_OK; value <= ZANTRO_ERROR_NEED_INPUT; ++value) {
    EXPECT_NE(zantro_status_name(static_cast<zantro_status>(value)), nullptr) << value;
  }
  EXPECT_EQ(zantro_status_name(static_cast<zantro_status>(ZANTRO_ERROR_NEED_INPUT + 1)),
            nullptr);
  EXPECT_EQ(zantro_status_name(static_cast<zantro_status>(15)), nullptr);
}

// The pinned values: they never change.
TEST(StatusText, ValuesArePinned) {
  EXPECT_EQ(ZANTRO_OK, 0);
  EXPECT_EQ(ZANTRO_ERROR_INVALID_ARGUMENT, 1);
  EXPECT_EQ(ZANTRO_ERROR_UNSUPPORTED_LEVEL, 2);
  EXPECT_EQ(ZANTRO_ERROR_UNSUPPORTED_SIZE, 3);
  EXPECT_EQ(ZANTRO_ERROR_DAMAGED, 4);
  EXPECT_EQ(ZANTRO_ERROR_NO_MEMORY, 5);
  EXPECT_EQ(ZANTRO_ERROR_BUFFER_TOO_SMALL, 6);
  EXPECT_EQ(ZANTRO_ERROR_LIMIT_EXCEEDED, 7);
  EXPECT_EQ(ZANTRO_ERROR_CODER, 8);
  EXPECT_EQ(ZANTRO_ERROR_STOPPED, 9);
  EXPECT_EQ(ZANTRO_ERROR_CHECKSUM, 10);
  EXPECT_EQ(ZANTRO_ERROR_UNSUPPORTED_VERSION, 11);
  EXPECT_EQ(ZANTRO_ERROR_NEED_INPUT, 12);
}

TEST(Version, TheLinkedLibraryIsTheHeadersVersion) {
  EXPECT_EQ(zantro_version_number(), ZANTRO_VERSION_NUMBER);
  EXPECT_EQ(ZANTRO_VERSION_NUMBER,
            ZANTRO_VERSION_MAJOR * 10000 + ZANTRO_VERSION_MINOR * 100 + ZANTRO_VERSION_PATCH);
  ASSERT_NE(zantro_version_string(), nullptr);
  EXPECT_STREQ(zantro_version_string(), ZANTRO_VERSION_STRING);
  EXPECT_EQ(std::string(ZANTRO_VERSION_STRING), std::to_string(ZANTRO_VERSION_MAJOR) + "." +
                                                    std::to_string(ZANTRO_VERSION_MINOR) + "." +
                                                    std::to_string(ZANTRO_VERSION_PATCH));
}

}  // namespace
}  // namespace zantro_api_test
