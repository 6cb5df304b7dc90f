// No global state: eight threads that encode and decode different images at once, and decode
// one shared file, get exactly the bytes and pixels that one thread gets.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;

struct Job {
  Image image;
  int level = 0;
  Bytes expected;  // encoded on the main thread, alone
  bool same = true;
};

TEST(Threads, EightAtOnceGiveWhatOneGives) {
  std::vector<Job> jobs(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    jobs[i].image = patternedImage(60 + 13 * i, 40 + 7 * i, size_t(i % 3), uint32_t(100 + i));
    jobs[i].level = i % 3;
    jobs[i].expected = encoded(jobs[i].image, jobs[i].level);
  }
  const Bytes& shared = jobs[0].expected;

  std::vector<std::thread> threads;
  for (Job& job : jobs) {
    threads.emplace_back([&job, &shared, &jobs] {
      for (int round = 0; round < kRounds; ++round) {
        uint8_t* out = nullptr;
        size_t size = 0;
        const Image& image = job.image;
        if (zantro_encode(image.pixels(), image.stride, image.width, image.height, job.level, &out,
                          &size) != ZANTRO_OK ||
            Bytes(out, out + size) != job.expected) {
          job.same = false;
        }
        zantro_free(out);
        zantro_status status = ZANTRO_ERROR_DAMAGED;
        if (!samePixels(decoded(job.expected, 1, status), image) || status != ZANTRO_OK) {
          job.same = false;
        }
        if (!samePixels(decoded(shared, 0, status), jobs[0].image) || status != ZANTRO_OK) {
          job.same = false;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(jobs[i].same) << "thread " << i;
}

}  // namespace
}  // namespace zantro_api_test
