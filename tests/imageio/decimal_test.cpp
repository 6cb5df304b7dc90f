#include "imageio/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zantro {
namespace {

struct DecimalCase {
  const char* text;
  int32_t expected;
};

TEST(ParseDecimal, ConvertsLikeTheStandardConversionAndSaturates) {
  const DecimalCase cases[] = {
      {"640", 640},
      {"  \t\n\v\f\r42", 42},  // every isspace character is passed over
      {"+17", 17},
      {"-17", -17},
      {"2x", 2},         // digits stop at the first other character
      {"480 255", 480},  // a further number is ignored
      {"255\r", 255},    // CR LF header lines
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"- 5", 0},           // no space between sign and digits
      {"+-5", 0},           // one sign only
      {"\xff\xff\xff", 0},  // a line read past the end of the file
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999", INT32_MAX},
      {"99999999999999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999999999", INT32_MIN},
      {"00000000000000000000000000000012", 12},  // leading zeros do not saturate
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(parseDecimal(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace zantro
