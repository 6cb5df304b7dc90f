// The host's allocator (options.alloc, free, alloc_opaque): every block a call allocates comes
// from it and goes back to it, on success and on every failure; and a failure of any one of
// them, the first, the second, ... the last, ends the call with ZANTRO_ERROR_NO_MEMORY and
// nothing held, at every level, in both forms, encoding and decoding, on one thread and four.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "api/api_support.h"
#include "support/emulation.h"

namespace zantro_api_test {
namespace {

// Counts what is live, and refuses the failAt'th allocation (0: none).
class CountingAllocator {
 public:
  static void* allocate(void* opaque, size_t size) {
    CountingAllocator& self = *static_cast<CountingAllocator*>(opaque);
    const int64_t call = ++self.calls_;
    if (call == self.failAt_) return nullptr;
    void* const block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.live_[block] = size;
    self.bytes_ += static_cast<int64_t>(size);
    return block;
  }
  static void release(void* opaque, void* block) {
    CountingAllocator& self = *static_cast<CountingAllocator*>(opaque);
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      const auto found = self.live_.find(block);
      if (found == self.live_.end()) {
        ++self.foreign_;
      } else {
        self.bytes_ -= static_cast<int64_t>(found->second);
        self.live_.erase(found);
      }
    }
    std::free(block);
  }

  void failAt(int64_t call) {
    failAt_ = call;
    calls_ = 0;
  }
  int64_t calls() const { return calls_; }
  size_t liveBlocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }
  int64_t liveBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  int64_t foreign() const { return foreign_; }

  void into(zantro_options& options) {
    options.alloc = allocate;
    options.free = release;
    options.alloc_opaque = this;
  }

 private:
  std::atomic<int64_t> calls_{0};
  std::atomic<int64_t> failAt_{0};
  std::mutex mutex_;
  std::unordered_map<void*, size_t> live_;
  int64_t bytes_ = 0;
  std::atomic<int64_t> foreign_{0};
};

struct Case {
  int level;
  int32_t form;
  int32_t threads;
};

std::string nameOf(const Case& c) {
  return "level " + std::to_string(c.level) +
         (c.form == ZANTRO_FORM_FRAMED ? " framed" : " classic") + " threads " +
         std::to_string(c.threads);
}

// Just at the size where a call takes threads, in two strips when framed; one thread needs
// no more than a few rows to make every allocation the call makes.
const Image& testImage(int32_t threads) {
  static const Image large = patternedImage(256, 128, 1, 11);
  static const Image small = patternedImage(96, 128, 1, 11);
  return threads > 1 ? large : small;
}

zantro_options optionsFor(const Case& c, CountingAllocator& allocator) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = c.form;
  options.threads = c.threads;
  options.strip_rows = 64;
  allocator.into(options);
  return options;
}

zantro_status encodeWith(const Case& c, CountingAllocator& allocator, Bytes* file) {
  const zantro_options options = optionsFor(c, allocator);
  const Image& image = testImage(c.threads);
  uint8_t* out = nullptr;
  size_t size = 0;
  const zantro_status status = zantro_encode_ex(image.pixels(), image.stride, image.width,
                                                image.height, c.level, &options, &out, &size,
                                                nullptr);
  if (status != ZANTRO_OK) {
    EXPECT_EQ(out, nullptr);
  } else if (file != nullptr) {
    file->assign(out, out + size);
  }
  zantro_free(out);
  return status;
}

zantro_status decodeWith(const Case& c, CountingAllocator& allocator, const Bytes& file) {
  const zantro_options options = optionsFor(c, allocator);
  Image image = blankImage(testImage(c.threads).width, testImage(c.threads).height, 1);
  return zantro_decode_ex(file.data(), file.size(), image.bytes.data(), image.stride, &options,
                          nullptr);
}

const Case kCases[] = {
    {0, ZANTRO_FORM_CLASSIC, 1}, {1, ZANTRO_FORM_CLASSIC, 1}, {2, ZANTRO_FORM_CLASSIC, 1},
    {0, ZANTRO_FORM_FRAMED, 1},  {1, ZANTRO_FORM_FRAMED, 1},  {2, ZANTRO_FORM_FRAMED, 1},
    {0, ZANTRO_FORM_CLASSIC, 4}, {1, ZANTRO_FORM_CLASSIC, 4}, {2, ZANTRO_FORM_CLASSIC, 4},
    {0, ZANTRO_FORM_FRAMED, 4},  {1, ZANTRO_FORM_FRAMED, 4},  {2, ZANTRO_FORM_FRAMED, 4},
};

TEST(HostAllocator, TakesEveryBlockAndGetsEachBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(nameOf(c));
    CountingAllocator allocator;
    Bytes file;
    ASSERT_EQ(encodeWith(c, allocator, &file), ZANTRO_OK);
    EXPECT_GT(allocator.calls(), 0);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.liveBytes(), 0);
    // The same bytes as with the library's own allocator.
    zantro_options plain;
    zantro_options_init(&plain);
    plain.form = c.form;
    plain.strip_rows = 64;
    EXPECT_EQ(encodedWith(testImage(c.threads), c.level, plain), file);

    const int64_t encodeCalls = allocator.calls();
    ASSERT_EQ(decodeWith(c, allocator, file), ZANTRO_OK);
    EXPECT_GT(allocator.calls(), encodeCalls);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.foreign(), 0);
  }
}

TEST(HostAllocator, TheOutputStaysTheHostsUntilFreed) {
  CountingAllocator allocator;
  zantro_options options;
  zantro_options_init(&options);
  allocator.into(options);
  const Image& image = testImage(1);
  uint8_t* out = nullptr;
  size_t size = 0;
  ASSERT_EQ(zantro_encode_ex(image.pixels(), image.stride, image.width, image.height, 0,
                             &options, &out, &size, nullptr),
            ZANTRO_OK);
  EXPECT_EQ(allocator.liveBlocks(), 1u);
  EXPECT_GE(allocator.liveBytes(), static_cast<int64_t>(size));
  zantro_free(out);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// Fails the first, second, ... allocation of each call until a run makes fewer allocations
// than the one refused: each run before ends in ZANTRO_ERROR_NO_MEMORY with nothing held, or
// (where the library has another way, as a framed file's writer has when a run of strips
// finds no room in one piece) in success with the very result of a run without failure,
// which recovered() checks.
template <typename Call, typename Check>
void failEachAllocation(const Case& c, const Call& call, const Check& recovered) {
  // Under an emulator every call is ten or more times slower: there a sample of the
  // allocations (the first ones, then one in seven) keeps the run within its time.
  const int64_t step = zantro_test_support::kUnderQemu ? 7 : 1;
  int64_t n = 1;
  for (;; n += n < 16 ? 1 : step) {
    CountingAllocator allocator;
    allocator.failAt(n);
    const zantro_status status = call(allocator);
    ASSERT_EQ(allocator.liveBlocks(), 0u) << "allocation " << n;
    if (allocator.calls() < n) {
      ASSERT_EQ(status, ZANTRO_OK) << "allocation " << n;
      break;
    }
    if (status == ZANTRO_OK) {
      ASSERT_TRUE(recovered()) << nameOf(c) << ", allocation " << n;
      continue;
    }
    ASSERT_EQ(status, ZANTRO_ERROR_NO_MEMORY)
        << nameOf(c) << ", allocation " << n << ": " << zantro_status_name(status);
  }
  EXPECT_GT(n, 3) << nameOf(c);
}

TEST(HostAllocator, AnyFailedAllocationIsNoMemoryWhenEncoding) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(nameOf(c));
    CountingAllocator plain;
    Bytes expected;
    ASSERT_EQ(encodeWith(c, plain, &expected), ZANTRO_OK);
    Bytes file;
    failEachAllocation(
        c, [&](CountingAllocator& allocator) { return encodeWith(c, allocator, &file); },
        [&] { return file == expected; });
  }
}

TEST(HostAllocator, AnyFailedAllocationIsNoMemoryWhenDecoding) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(nameOf(c));
    CountingAllocator plain;
    Bytes file;
    ASSERT_EQ(encodeWith(c, plain, &file), ZANTRO_OK);
    failEachAllocation(
        c, [&](CountingAllocator& allocator) { return decodeWith(c, allocator, file); },
        [] { return false; });
  }
}

int dropRows(void*, const uint8_t*, size_t, int32_t, int32_t) { return 0; }

TEST(HostAllocator, AnyFailedAllocationIsNoMemoryInThePushDecoder) {
  for (const Case& c : {Case{1, ZANTRO_FORM_CLASSIC, 1}, Case{2, ZANTRO_FORM_FRAMED, 1},
                        Case{0, ZANTRO_FORM_FRAMED, 4}}) {
    SCOPED_TRACE(nameOf(c));
    CountingAllocator plain;
    Bytes file;
    ASSERT_EQ(encodeWith(c, plain, &file), ZANTRO_OK);
    failEachAllocation(
        c,
        [&](CountingAllocator& allocator) {
          const zantro_options options = optionsFor(c, allocator);
          zantro_decoder* decoder = nullptr;
          zantro_status status = zantro_decoder_create(&options, dropRows, nullptr, &decoder);
          // Pieces of 5000 bytes: strips across pieces, held, and whole in one.
          for (size_t at = 0; status == ZANTRO_OK && at < file.size(); at += 5000) {
            status = zantro_decoder_push(decoder, file.data() + at,
                                         std::min<size_t>(5000, file.size() - at), nullptr);
          }
          if (status == ZANTRO_OK) status = zantro_decoder_finish(decoder, nullptr);
          zantro_decoder_free(decoder);
          return status;
        },
        [] { return false; });
  }
}

int writeNothing(void*, const uint8_t*, size_t) { return 0; }

TEST(HostAllocator, AnyFailedAllocationIsNoMemoryInTheStreamingEncoder) {
  for (const int32_t threads : {1, 4}) {
    const Case c{1, ZANTRO_FORM_FRAMED, threads};
    failEachAllocation(c, [&](CountingAllocator& allocator) {
      const zantro_options options = optionsFor(c, allocator);
      const Image& image = testImage(c.threads);
      zantro_encoder* encoder = nullptr;
      zantro_status status = zantro_encoder_create(image.width, image.height, c.level, &options,
                                                   writeNothing, nullptr, &encoder, nullptr);
      for (int32_t y = 0; status == ZANTRO_OK && y < image.height; y += 40) {
        status = zantro_encoder_write_rows(encoder, image.row(y), image.stride,
                                           std::min(40, image.height - y), nullptr);
      }
      if (status == ZANTRO_OK) status = zantro_encoder_finish(encoder, nullptr);
      zantro_encoder_free(encoder);
      return status;
    }, [] { return false; });
  }
}

TEST(HostAllocator, ComesWholeOrNotAtAll) {
  zantro_options options;
  zantro_options_init(&options);
  options.alloc = CountingAllocator::allocate;
  const Image& image = testImage(1);
  uint8_t* out = nullptr;
  size_t size = 0;
  EXPECT_EQ(zantro_encode_ex(image.pixels(), image.stride, image.width, image.height, 0,
                             &options, &out, &size, nullptr),
            ZANTRO_ERROR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zantro_api_test
