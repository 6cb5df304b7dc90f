#pragma once
// The exact standard-error text of a codec error, anchored, for death tests.

#include <string>

namespace zantro::test {

// The coder's messages hold letters and spaces only, so they need no regex escaping.
inline std::string codecErrorText(const char* message) {
  return std::string("^\n\n -> Arithmetic coding error: ") + message +
         "\n Execution terminated!\n$";
}

}  // namespace zantro::test
