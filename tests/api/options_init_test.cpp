// zantro_options_init never writes past the caller's struct: a program built against the first
// release's header (whose struct ends at metadata) calls the function itself, which fills just
// those fields; one built against this header goes through the macro to the sized call.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zantro/zantro.h"

namespace {

constexpr uint8_t kGuard = 0x5A;
constexpr size_t kFirstReleaseBytes = offsetof(zantro_options, metadata) + sizeof(void*);

TEST(OptionsInit, WritesNoMoreThanTheCallerKnows) {
  const struct {
    const char* name;
    size_t size;   // the caller's struct
    bool sized;    // through zantro_options_init_size, else the function of the first release
    size_t wrote;  // bytes written, size field included
  } cases[] = {
      {"a first-release program", kFirstReleaseBytes, false, kFirstReleaseBytes},
      {"this header", sizeof(zantro_options), true, sizeof(zantro_options)},
      {"a size alone", sizeof(size_t), true, sizeof(size_t)},
      {"too small a size", sizeof(size_t) - 1, true, 0},
      {"a size past this library's struct", sizeof(zantro_options) + 8, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> memory(sizeof(zantro_options) + 64, kGuard);
    auto* const options = reinterpret_cast<zantro_options*>(memory.data());
    if (c.sized) {
      zantro_options_init_size(options, c.size);
    } else {
      (zantro_options_init)(options);
    }
    for (size_t k = c.wrote; k < memory.size(); ++k) ASSERT_EQ(memory[k], kGuard) << "byte " << k;
    if (c.wrote == 0) continue;
    size_t told = 0;
    std::memcpy(&told, memory.data(), sizeof told);
    EXPECT_EQ(told, c.wrote);
    if (c.wrote >= kFirstReleaseBytes) {
      EXPECT_EQ(options->threads, 1);
      EXPECT_EQ(options->form, ZANTRO_FORM_CLASSIC);
      EXPECT_EQ(options->metadata, nullptr);
    }
  }
}

// What a first-release program's options ask is what the library does: later fields are the
// defaults however the bytes after its struct lie.
TEST(OptionsInit, AFirstReleaseStructIsReadAsIts) {
  std::vector<uint8_t> memory(sizeof(zantro_options), 0xFF);
  auto* const options = reinterpret_cast<zantro_options*>(memory.data());
  (zantro_options_init)(options);
  options->form = ZANTRO_FORM_FRAMED;
  const uint8_t rgb[3 * 4 * 4] = {};
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(zantro_encode_ex(rgb, 12, 4, 4, 0, options, &out, &size, nullptr), ZANTRO_OK);
  zantro_file_info info{};
  info.size = sizeof info;
  EXPECT_EQ(zantro_read_file_info(out, size, nullptr, &info, nullptr), ZANTRO_OK);
  EXPECT_EQ(info.form, ZANTRO_FORM_FRAMED);
  zantro_free(out);
}

}  // namespace
