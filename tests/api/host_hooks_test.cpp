// The host's progress callback and thread runner. Progress: rows done only ever grow, reach the
// image's height, come at least once per strip or band of about 1 MiB, and a nonzero answer,
// at the first call or the last, stops the call with ZANTRO_ERROR_STOPPED, nothing held and
// the output as documented. Runner: a pool of the host's, of every width, gives the very
// bytes and pixels of the library's own threads, also when it refuses the tasks.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/api_support.h"

namespace zantro_api_test {
namespace {

struct Progress {
  std::vector<int32_t> done;
  int32_t total = -1;
  bool backwards = false;
  bool wrongTotal = false;
  int stopAtCall = 0;  // 0: never; otherwise the call (1, 2, ...) that answers stop
  int stopAtRow = -1;  // or the first call at or past this row
  std::atomic<int> inside{0};
  bool overlapped = false;

  static int tell(void* user, int32_t rowsDone, int32_t rowsTotal) {
    Progress& self = *static_cast<Progress*>(user);
    if (self.inside.fetch_add(1) != 0) self.overlapped = true;
    if (!self.done.empty() && rowsDone < self.done.back()) self.backwards = true;
    if (self.total >= 0 && rowsTotal != self.total) self.wrongTotal = true;
    self.total = rowsTotal;
    self.done.push_back(rowsDone);
    const bool stop = (self.stopAtCall != 0 && static_cast<int>(self.done.size()) == self.stopAtCall) ||
                      (self.stopAtRow >= 0 && rowsDone >= self.stopAtRow);
    self.inside.fetch_sub(1);
    return stop ? 1 : 0;
  }
};

// A wide image: a band of about 1 MiB is 233 rows of 1500 pixels.
const Image& wideImage() {
  static const Image image = patternedImage(1500, 1000, 0, 5);
  return image;
}

zantro_options optionsWith(Progress& progress, int32_t form, int32_t threads) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = form;
  options.threads = threads;
  options.strip_rows = 100;
  options.progress = Progress::tell;
  options.progress_user = &progress;
  return options;
}

struct Setting {
  int level;
  int32_t form;
  int32_t threads;
};

const Setting kRuns[] = {
    {0, ZANTRO_FORM_CLASSIC, 1}, {2, ZANTRO_FORM_CLASSIC, 1}, {0, ZANTRO_FORM_CLASSIC, 4},
    {1, ZANTRO_FORM_CLASSIC, 4}, {0, ZANTRO_FORM_FRAMED, 1},  {2, ZANTRO_FORM_FRAMED, 4},
};

std::string nameOf(const Setting& run) {
  return "level " + std::to_string(run.level) +
         (run.form == ZANTRO_FORM_FRAMED ? " framed" : " classic") + " threads " +
         std::to_string(run.threads);
}

Bytes fileOf(const Setting& run) {
  zantro_options options;
  zantro_options_init(&options);
  options.form = run.form;
  options.strip_rows = 100;
  return encodedWith(wideImage(), run.level, options);
}

void expectSteady(const Progress& progress, int32_t height, size_t atLeast) {
  ASSERT_FALSE(progress.done.empty());
  EXPECT_FALSE(progress.backwards);
  EXPECT_FALSE(progress.wrongTotal);
  EXPECT_FALSE(progress.overlapped);
  EXPECT_EQ(progress.total, height);
  EXPECT_EQ(progress.done.back(), height);
  EXPECT_GE(progress.done.size(), atLeast);
}

TEST(Progress, GrowsToTheHeightWhenEncodingAndDecoding) {
  const Image& image = wideImage();
  for (const Setting& run : kRuns) {
    SCOPED_TRACE(nameOf(run));
    // Classic coding tells once per band of about 1 MiB (233 rows here), except the low bits'
    // last pass at levels 1 and 2, which tells at its end; framed, once per strip of 100 rows.
    const bool framed = run.form == ZANTRO_FORM_FRAMED;
    const size_t encodeCalls = framed ? 10 : 4;
    const size_t decodeCalls = framed ? 10 : run.level == 0 ? 4 : 1;
    Progress encoding;
    const zantro_options options = optionsWith(encoding, run.form, run.threads);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(zantro_encode_ex(image.pixels(), image.stride, image.width, image.height,
                               run.level, &options, &out, &size, nullptr),
              ZANTRO_OK);
    expectSteady(encoding, image.height, encodeCalls);
    const Bytes file(out, out + size);
    zantro_free(out);
    EXPECT_EQ(file, fileOf(run));

    Progress decoding;
    const zantro_options decodeOptions = optionsWith(decoding, run.form, run.threads);
    Image decoded = blankImage(image.width, image.height, 0);
    ASSERT_EQ(zantro_decode_ex(file.data(), file.size(), decoded.bytes.data(), decoded.stride,
                               &decodeOptions, nullptr),
              ZANTRO_OK);
    expectSteady(decoding, image.height, decodeCalls);
    EXPECT_TRUE(samePixels(decoded, image));
  }
}

int countRows(void* user, const uint8_t*, size_t, int32_t, int32_t count) {
  *static_cast<int32_t*>(user) += count;
  return 0;
}

TEST(Progress, AStopAtTheFirstCallOrTheLastEndsEveryCall) {
  const Image& image = wideImage();
  for (const Setting& run : kRuns) {
    for (const bool atLast : {false, true}) {
      SCOPED_TRACE(nameOf(run) + (atLast ? ", stop at the last row" : ", stop at once"));
      const Bytes file = fileOf(run);
      Progress encoding;
      encoding.stopAtCall = atLast ? 0 : 1;
      encoding.stopAtRow = atLast ? image.height : -1;
      const zantro_options options = optionsWith(encoding, run.form, run.threads);
      uint8_t* out = reinterpret_cast<uint8_t*>(&encoding);
      size_t size = 99;
      const char* detail = nullptr;
      EXPECT_EQ(zantro_encode_ex(image.pixels(), image.stride, image.width, image.height,
                                 run.level, &options, &out, &size, &detail),
                ZANTRO_ERROR_STOPPED);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(size, 0u);
      EXPECT_STREQ(detail, zantro_status_text(ZANTRO_ERROR_STOPPED));
      // Nothing more is told once the host said stop.
      EXPECT_EQ(encoding.done.size(), atLast ? encoding.done.size() : 1u);

      Bytes into(zantro_encode_bound(image.width, image.height, run.level, &options));
      Progress intoProgress;
      intoProgress.stopAtCall = atLast ? 0 : 1;
      intoProgress.stopAtRow = atLast ? image.height : -1;
      const zantro_options intoOptions = optionsWith(intoProgress, run.form, run.threads);
      size_t written = 7;
      EXPECT_EQ(zantro_encode_into(image.pixels(), image.stride, image.width, image.height,
                                   run.level, &intoOptions, into.data(), into.size(), &written,
                                   nullptr),
                ZANTRO_ERROR_STOPPED);
      EXPECT_EQ(written, 0u);

      Progress decoding;
      decoding.stopAtCall = atLast ? 0 : 1;
      decoding.stopAtRow = atLast ? image.height : -1;
      const zantro_options decodeOptions = optionsWith(decoding, run.form, run.threads);
      Image decoded = blankImage(image.width, image.height, 0);
      EXPECT_EQ(zantro_decode_ex(file.data(), file.size(), decoded.bytes.data(), decoded.stride,
                                 &decodeOptions, nullptr),
                ZANTRO_ERROR_STOPPED);

      Progress sinking;
      sinking.stopAtCall = atLast ? 0 : 1;
      sinking.stopAtRow = atLast ? image.height : -1;
      const zantro_options sinkOptions = optionsWith(sinking, run.form, run.threads);
      int32_t rows = 0;
      EXPECT_EQ(zantro_decode_rows(file.data(), file.size(), countRows, &rows, &sinkOptions,
                                   nullptr),
                ZANTRO_ERROR_STOPPED);
      // At levels 1 and 2 a classic file's rows reach the sink only once every row is done.
      if (!atLast && (run.level == 0 || run.form == ZANTRO_FORM_FRAMED)) {
        EXPECT_LT(rows, image.height);
      }
    }
  }
}

int keepBytes(void* user, const uint8_t* bytes, size_t size) {
  static_cast<Bytes*>(user)->insert(static_cast<Bytes*>(user)->end(), bytes, bytes + size);
  return 0;
}

TEST(Progress, FollowsAStreamingEncoderAcrossItsCalls) {
  const Image& image = wideImage();
  for (const int stopAt : {0, 3}) {
    SCOPED_TRACE("stop at call " + std::to_string(stopAt));
    Progress progress;
    progress.stopAtCall = stopAt;
    const zantro_options options = optionsWith(progress, ZANTRO_FORM_FRAMED, 2);
    Bytes file;
    zantro_encoder* encoder = nullptr;
    ASSERT_EQ(zantro_encoder_create(image.width, image.height, 0, &options, keepBytes, &file,
                                    &encoder, nullptr),
              ZANTRO_OK);
    zantro_status status = ZANTRO_OK;
    for (int32_t y = 0; status == ZANTRO_OK && y < image.height; y += 150) {
      status = zantro_encoder_write_rows(encoder, image.row(y), image.stride,
                                         std::min(150, image.height - y), nullptr);
    }
    if (status == ZANTRO_OK) status = zantro_encoder_finish(encoder, nullptr);
    if (stopAt == 0) {
      EXPECT_EQ(status, ZANTRO_OK);
      expectSteady(progress, image.height, 10);
      EXPECT_EQ(file, fileOf(Setting{0, ZANTRO_FORM_FRAMED, 1}));
    } else {
      EXPECT_EQ(status, ZANTRO_ERROR_STOPPED);
      EXPECT_EQ(static_cast<int>(progress.done.size()), stopAt);
      // The failure sticks.
      EXPECT_EQ(zantro_encoder_finish(encoder, nullptr), ZANTRO_ERROR_STOPPED);
    }
    zantro_encoder_free(encoder);
  }
}

// A host's pool of width threads. Its calling thread takes tasks too, so that a task that
// calls the runner again (a strip's records) never waits on a worker the pool lacks.
class HostPool {
 public:
  explicit HostPool(int width) {
    for (int k = 1; k < width; ++k) workers_.emplace_back([this] { serve(); });
  }
  ~HostPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  static int run(void* opaque, zantro_task_func task, void* taskOpaque, int32_t tasks) {
    HostPool& pool = *static_cast<HostPool*>(opaque);
    ++pool.batches_;
    auto batch = std::make_shared<Batch>(task, taskOpaque, tasks);
    {
      std::lock_guard<std::mutex> lock(pool.mutex_);
      pool.queue_.push_back(batch);
    }
    pool.wake_.notify_all();
    batch->work();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == batch->tasks; });
    return 0;
  }
  static int refuse(void*, zantro_task_func, void*, int32_t) { return 1; }

  int batches() const { return batches_; }

 private:
  struct Batch {
    Batch(zantro_task_func task, void* opaque, int32_t count)
        : run(task), taskOpaque(opaque), tasks(count) {}
    zantro_task_func run;
    void* taskOpaque;
    const int32_t tasks;
    std::atomic<int32_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int32_t done = 0;

    // Takes tasks until none is left; false when there was none to take.
    bool work() {
      bool took = false;
      for (int32_t task = next++; task < tasks; task = next++) {
        took = true;
        run(taskOpaque, task);
        std::lock_guard<std::mutex> lock(mutex);
        if (++done == tasks) finished.notify_all();
      }
      return took;
    }
  };

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      std::shared_ptr<Batch> batch = queue_.front();
      lock.unlock();
      const bool took = batch->work();
      lock.lock();
      // A batch whose tasks are all taken leaves the queue.
      if (!took && !queue_.empty() && queue_.front() == batch) queue_.erase(queue_.begin());
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Batch>> queue_;
  bool stopping_ = false;
  std::atomic<int> batches_{0};
};

TEST(HostRunner, GivesTheSameBytesAndPixelsAtEveryPoolWidth) {
  const Image image = patternedImage(400, 300, 3, 21);
  for (int level = ZANTRO_MIN_LEVEL; level <= ZANTRO_MAX_LEVEL; ++level) {
    for (const int32_t form : {ZANTRO_FORM_CLASSIC, ZANTRO_FORM_FRAMED}) {
      zantro_options own;
      zantro_options_init(&own);
      own.form = form;
      own.strip_rows = 40;
      own.threads = 16;  // two threads a strip: the strips call the runner from its tasks
      const Bytes expected = encodedWith(image, level, own);
      for (const int width : {0, 1, 2, 3, 8}) {
        SCOPED_TRACE("level " + std::to_string(level) + " form " + std::to_string(form) +
                     " pool of " + std::to_string(width));
        HostPool pool(width > 0 ? width : 1);
        zantro_options options = own;
        options.runner = width > 0 ? HostPool::run : HostPool::refuse;
        options.runner_opaque = &pool;
        EXPECT_EQ(encodedWith(image, level, options), expected);
        Image decoded = blankImage(image.width, image.height, 2);
        ASSERT_EQ(zantro_decode_ex(expected.data(), expected.size(), decoded.bytes.data(),
                                   decoded.stride, &options, nullptr),
                  ZANTRO_OK);
        EXPECT_TRUE(samePixels(decoded, image));
        EXPECT_TRUE(paddingUntouched(decoded));
        if (width > 0) {
          EXPECT_GT(pool.batches(), 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zantro_api_test
