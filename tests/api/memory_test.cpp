// A file whose claim memory cannot hold: a small, sound level-1 file of 16384 x 16384
// pixels, decoded in a child process under an address-space limit of 256 MiB, gives
// ZANTRO_ERROR_NO_MEMORY, never "damaged" and never a crash. Under the address and thread
// sanitizers no such limit can work (their shadow memory alone is larger), so the test skips.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/api_support.h"
#include "support/address_space.h"

namespace zantro_api_test {
namespace {

using zantro_test_support::kAddressSpaceLimitWorks;
using zantro_test_support::kSmallAddressSpaceBytes;

constexpr int32_t kSide = 16384;
constexpr int32_t kBlockValues = 65536;

// A plane record of count copies of one value: the fewest bytes its blocks can take.
Bytes constantPlane(int32_t count) {
  Bytes frames;
  for (int32_t block = 0; block < (count + kBlockValues - 1) / kBlockValues; ++block) {
    frames.insert(frames.end(), {0x01, 0x00});
  }
  return payload(0, count, 2, frames);
}

// About 25 KB: the three colour planes that a file of the claimed size must at least hold.
Bytes hugeClaim() {
  const Bytes plane = constantPlane(kSide * kSide);
  return FileWriter().header(1, kSide, kSide).record(plane).record(plane).record(plane).bytes();
}

int ignoreRows(void*, const uint8_t*, size_t, int32_t, int32_t) { return 0; }

// zantro_decode_rows's status in a child process limited to a small address space; -1 when
// the child could not run.
int statusUnderSmallAddressSpace(const Bytes& file, int32_t threads) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{kSmallAddressSpaceBytes, kSmallAddressSpaceBytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(255);
    zantro_options options = ZANTRO_OPTIONS_INIT;
    options.threads = threads;
    _exit(static_cast<int>(
        zantro_decode_rows(file.data(), file.size(), ignoreRows, nullptr, &options, nullptr)));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST(NoMemory, AClaimMemoryCannotHoldIsNoMemory) {
  if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "no address-space limit works under a sanitizer";
  const Bytes file = hugeClaim();
  zantro_info info{};
  ASSERT_EQ(zantro_read_info(file.data(), file.size(), &info), ZANTRO_OK);
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    EXPECT_EQ(statusUnderSmallAddressSpace(file, threads), ZANTRO_ERROR_NO_MEMORY);
  }
}

}  // namespace
}  // namespace zantro_api_test
