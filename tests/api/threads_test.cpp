// Threads through the public API. No global state: eight threads that encode and decode
// different images at once, and decode one shared file, get exactly the bytes and pixels that
// one thread gets. And one image on several threads (options.threads): the same bytes, the
// same pixels and, for damaged input, the same status and detail as on one.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;
// Odd, so that padded rows leave every pixel unaligned.
constexpr size_t kPadding = 5;

zantro_options withThreads(int32_t threads) {
  zantro_options options;
  zantro_options_init(&options);
  options.threads = threads;
  return options;
}

// zantro_encode_ex's output on threads, copied out and freed; empty unless the status is OK.
Bytes encodedOn(const Image& image, int level, int32_t threads) {
  const zantro_options options = withThreads(threads);
  uint8_t* out = nullptr;
  size_t size = 0;
  const zantro_status status = zantro_encode_ex(image.pixels(), image.stride, image.width,
                                                image.height, level, &options, &out, &size,
                                                nullptr);
  EXPECT_EQ(status, ZANTRO_OK) << zantro_status_text(status);
  Bytes file = status == ZANTRO_OK ? Bytes(out, out + size) : Bytes();
  zantro_free(out);
  return file;
}

struct Decode {
  zantro_status status = ZANTRO_ERROR_DAMAGED;
  std::string detail;
  Image image;
};

// Decodes file on threads into rows of the header's size, padded.
Decode decodedOn(const Bytes& file, int32_t threads) {
  Decode result;
  zantro_info info{};
  result.status = zantro_read_info(file.data(), file.size(), &info);
  if (result.status != ZANTRO_OK) return result;
  result.image = blankImage(info.width, info.height, kPadding);
  const zantro_options options = withThreads(threads);
  const char* detail = nullptr;
  result.status = zantro_decode_ex(file.data(), file.size(),
                                   result.image.bytes.empty() ? nullptr : result.image.bytes.data(),
                                   result.image.stride, &options, &detail);
  result.detail = detail != nullptr ? detail : "";
  return result;
}

struct Job {
  Image image;
  int level = 0;
  int32_t threads = 1;  // for its own image
  Bytes expected;       // encoded on the main thread, alone
  bool same = true;
};

TEST(Threads, EightAtOnceGiveWhatOneGives) {
  std::vector<Job> jobs(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    jobs[i].image = patternedImage(60 + 13 * i, 40 + 7 * i, size_t(i % 3), uint32_t(100 + i));
    jobs[i].level = i % 3;
    jobs[i].expected = encoded(jobs[i].image, jobs[i].level);
  }
  // Two of them large enough to be coded on threads of their own as well.
  for (int i : {1, 6}) {
    jobs[i].image = patternedImage(300 + i, 200, 1, uint32_t(100 + i));
    jobs[i].threads = 3;
    jobs[i].expected = encoded(jobs[i].image, jobs[i].level);
  }
  const Bytes& shared = jobs[0].expected;

  std::vector<std::thread> threads;
  for (Job& job : jobs) {
    threads.emplace_back([&job, &shared, &jobs] {
      for (int round = 0; round < kRounds; ++round) {
        if (encodedOn(job.image, job.level, job.threads) != job.expected) job.same = false;
        const Decode own = decodedOn(job.expected, job.threads);
        if (own.status != ZANTRO_OK || !samePixels(own.image, job.image)) job.same = false;
        zantro_status status = ZANTRO_ERROR_DAMAGED;
        if (!samePixels(decoded(shared, 0, status), jobs[0].image) || status != ZANTRO_OK) {
          job.same = false;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(jobs[i].same) << "thread " << i;
}

struct Size {
  int32_t width;
  int32_t height;
};
// Every size has enough pixels to be coded on threads.
using ThreadCase = std::tuple<Size, int>;

class OneImageOnThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(OneImageOnThreads, GiveTheBytesAndPixelsOfOneThread) {
  const auto [size, level] = GetParam();
  const Image image =
      patternedImage(size.width, size.height, kPadding, uint32_t(size.width + 7 * size.height));
  const Bytes expected = encoded(image, level);
  for (int32_t threads : {0, 1, 2, 3, 4, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    EXPECT_EQ(encodedOn(image, level, threads), expected);
    const Decode back = decodedOn(expected, threads);
    ASSERT_EQ(back.status, ZANTRO_OK) << back.detail;
    EXPECT_TRUE(samePixels(back.image, image));
    EXPECT_TRUE(paddingUntouched(back.image));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OneImageOnThreads,
                         ::testing::Combine(::testing::Values(Size{259, 131}, Size{1031, 37},
                                                              Size{33, 1025}, Size{4099, 9}),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) {
                           const Size& size = std::get<0>(info.param);
                           return std::to_string(size.width) + "x" + std::to_string(size.height) +
                                  "Level" + std::to_string(std::get<1>(info.param));
                         });

class DamagedOnThreads : public ::testing::TestWithParam<int> {};

// Bytes flipped across the whole file, the records' length words and payload headers among
// them: every thread count gives the status, the detail and (when the file still decodes) the
// pixels of one thread.
TEST_P(DamagedOnThreads, GiveTheOutcomeOfOneThread) {
  const Bytes good = encoded(patternedImage(260, 260, 0, 5), GetParam());
  for (size_t at = 0; at < good.size(); at += at < 64 ? 1 : good.size() / 60) {
    Bytes file = good;
    file[at] ^= 0x5A;
    const Decode alone = decodedOn(file, 1);
    for (int32_t threads : {2, 3, 4}) {
      const Decode run = decodedOn(file, threads);
      ASSERT_EQ(run.status, alone.status) << "byte " << at << ", threads " << threads;
      EXPECT_EQ(run.detail, alone.detail) << "byte " << at << ", threads " << threads;
      if (alone.status == ZANTRO_OK) {
        EXPECT_TRUE(samePixels(run.image, alone.image)) << "byte " << at << ", threads " << threads;
      }
      EXPECT_TRUE(paddingUntouched(run.image));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, DamagedOnThreads, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace zantro_api_test
