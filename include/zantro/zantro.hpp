/*
 * libzantro for C++17: the C API of zantro.h with owning buffers, containers, and the
 * streaming encoder and the push decoder as classes. Header-only; link libzantro as for
 * zantro.h.
 *
 * Errors are exceptions: every failed call throws zantro::Error, which carries the C status
 * and the library's detail. A constructor has no other way to fail (an Encoder that cannot
 * start must not exist), and one model for every call is simpler than two; a caller who
 * wants statuses instead has the C API, which this header only wraps and never hides
 * (zantro.h is included). Nothing here throws anything else but std::bad_alloc.
 *
 * Bytes and pixels are taken as a pointer and a size, or as any contiguous container of
 * bytes (std::vector, std::array, std::string, a C++20 std::span...) through ByteView.
 */
#ifndef ZANTRO_ZANTRO_HPP
#define ZANTRO_ZANTRO_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zantro/zantro.h"

namespace zantro {

/* A failed call: its status and the library's sentence for it. */
class Error : public std::runtime_error {
 public:
  Error(zantro_status status, const char* detail)
      : std::runtime_error(detail != nullptr ? detail : zantro_status_text(status)),
        status_(status) {}
  zantro_status status() const noexcept { return status_; }
  /* "ZANTRO_ERROR_DAMAGED" and so on. */
  const char* name() const noexcept {
    const char* const name = zantro_status_name(status_);
    return name != nullptr ? name : "ZANTRO_ERROR_UNKNOWN";
  }

 private:
  zantro_status status_;
};

namespace detail {

inline void check(zantro_status status, const char* detail = nullptr) {
  if (status != ZANTRO_OK) throw Error(status, detail);
}

template <typename T, typename = void>
struct IsByteContainer : std::false_type {};
template <typename T>
struct IsByteContainer<T, std::void_t<decltype(std::data(std::declval<const T&>())),
                                      decltype(std::size(std::declval<const T&>()))>>
    : std::bool_constant<sizeof(*std::data(std::declval<const T&>())) == 1 &&
                         std::is_trivially_copyable<std::remove_cv_t<std::remove_reference_t<
                             decltype(*std::data(std::declval<const T&>()))>>>::value> {};

}  // namespace detail

/* Bytes the library reads: a pointer and a size, or a contiguous container of bytes. */
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename Container,
            typename = std::enable_if_t<detail::IsByteContainer<Container>::value>>
  ByteView(const Container& bytes)  // NOLINT: implicit, as a span converts
      : data_(reinterpret_cast<const uint8_t*>(std::data(bytes))), size_(std::size(bytes)) {}
  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

/* The pixels of an image in the caller's memory: height rows of width x 3 bytes (red, green,
 * blue), stride bytes apart (0: packed rows). */
struct ImageView {
  const uint8_t* rgb = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;

  ImageView() = default;
  ImageView(const uint8_t* pixels, int32_t w, int32_t h, size_t rowStride = 0)
      : rgb(pixels), width(w), height(h),
        stride(rowStride != 0 ? rowStride : size_t{3} * static_cast<size_t>(w > 0 ? w : 0)) {}
  /* Packed rows in a container; its size is not checked against width x height x 3. */
  ImageView(ByteView pixels, int32_t w, int32_t h) : ImageView(pixels.data(), w, h) {}
};

/* An image whose pixels this object owns, packed rows. */
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t level = 0;
  std::vector<uint8_t> rgb;

  size_t stride() const noexcept { return size_t{3} * static_cast<size_t>(width); }
  ImageView view() const { return ImageView(rgb.data(), width, height); }
};

/* zantro_options with the defaults; set the fields you need. */
inline zantro_options defaultOptions() {
  zantro_options options;
  zantro_options_init(&options);
  return options;
}

/* A buffer the library allocated (zantro_encode_ex's output), released with zantro_free. */
class Buffer {
 public:
  Buffer() = default;
  Buffer(uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}
  Buffer(Buffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      zantro_free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { zantro_free(data_); }

  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const uint8_t* begin() const noexcept { return data_; }
  const uint8_t* end() const noexcept { return data_ + size_; }
  /* Gives the block up: the caller then releases it with zantro_free. */
  uint8_t* release() noexcept {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

/* The most bytes an encoding of width x height at level with options can take (see
 * zantro_encode_bound); throws for arguments an encoder refuses. */
inline size_t encodeBound(int32_t width, int32_t height, int level,
                          const zantro_options* options = nullptr) {
  const size_t bound = zantro_encode_bound(width, height, level, options);
  if (bound == 0) throw Error(ZANTRO_ERROR_INVALID_ARGUMENT, "no encoding has these arguments");
  return bound;
}

/* The compressed file, in the library's own block. */
inline Buffer encode(const ImageView& image, int level, const zantro_options* options = nullptr) {
  uint8_t* out = nullptr;
  size_t size = 0;
  const char* detail = nullptr;
  detail::check(zantro_encode_ex(image.rgb, image.stride, image.width, image.height, level,
                                 options, &out, &size, &detail),
                detail);
  return Buffer(out, size);
}

/* The compressed file into the caller's out[0, capacity); its size. Throws Error with
 * ZANTRO_ERROR_BUFFER_TOO_SMALL when it does not fit (encodeBound's capacity always does). */
inline size_t encodeInto(const ImageView& image, int level, uint8_t* out, size_t capacity,
                         const zantro_options* options = nullptr) {
  size_t written = 0;
  const char* detail = nullptr;
  detail::check(zantro_encode_into(image.rgb, image.stride, image.width, image.height, level,
                                   options, out, capacity, &written, &detail),
                detail);
  return written;
}

/* The compressed file in a vector, written there directly: sized to the bound, then to the
 * file (its capacity stays the bound's; shrink_to_fit if that matters more than a copy). */
inline std::vector<uint8_t> encodeToVector(const ImageView& image, int level,
                                           const zantro_options* options = nullptr) {
  std::vector<uint8_t> file(encodeBound(image.width, image.height, level, options));
  file.resize(encodeInto(image, level, file.data(), file.size(), options));
  return file;
}

/* A file's header facts (zantro_read_info_ex). */
inline zantro_info readInfo(ByteView file, const zantro_options* options = nullptr) {
  zantro_info info{};
  detail::check(zantro_read_info_ex(file.data(), file.size(), options, &info));
  return info;
}

/* Everything a file tells of itself (zantro_read_file_info); its metadata points into file. */
inline zantro_file_info readFileInfo(ByteView file, const zantro_options* options = nullptr) {
  zantro_file_info info{};
  info.size = sizeof info;
  const char* detail = nullptr;
  detail::check(zantro_read_file_info(file.data(), file.size(), options, &info, &detail), detail);
  return info;
}

/* Decodes into the caller's rows (zantro_decode_ex). */
inline void decodeInto(ByteView file, uint8_t* rgb, size_t stride,
                       const zantro_options* options = nullptr) {
  const char* detail = nullptr;
  detail::check(zantro_decode_ex(file.data(), file.size(), rgb, stride, options, &detail), detail);
}

/* The whole image, in packed rows. */
inline Image decode(ByteView file, const zantro_options* options = nullptr) {
  const zantro_info info = readInfo(file, options);
  Image image;
  image.width = info.width;
  image.height = info.height;
  image.level = info.level;
  image.rgb.resize(image.stride() * static_cast<size_t>(info.height));
  decodeInto(file, image.rgb.empty() ? nullptr : image.rgb.data(), image.stride(), options);
  return image;
}

/* Rows first_row .. first_row + row_count - 1 into the caller's rows
 * (zantro_decode_row_range). */
inline void decodeRowRange(ByteView file, int32_t firstRow, int32_t rowCount, uint8_t* rgb,
                           size_t stride, const zantro_options* options = nullptr) {
  const char* detail = nullptr;
  detail::check(zantro_decode_row_range(file.data(), file.size(), firstRow, rowCount, rgb, stride,
                                        options, &detail),
                detail);
}

/* The rows to sink(rgb, stride, first, count) a band at a time (zantro_decode_rows). A sink
 * that returns false stops the decoding (Error with ZANTRO_ERROR_STOPPED); an exception it
 * throws stops it too and comes out of decodeRows itself. */
template <typename Sink>
void decodeRows(ByteView file, Sink&& sink, const zantro_options* options = nullptr) {
  struct Call {
    Sink& sink;
    std::exception_ptr thrown;
    static int take(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
      Call& call = *static_cast<Call*>(user);
      try {
        return call.sink(rgb, stride, first, count) ? 0 : 1;
      } catch (...) {
        call.thrown = std::current_exception();
        return 1;
      }
    }
  } call{sink, nullptr};
  const char* detail = nullptr;
  const zantro_status status =
      zantro_decode_rows(file.data(), file.size(), Call::take, &call, options, &detail);
  if (call.thrown) std::rethrow_exception(call.thrown);
  detail::check(status, detail);
}

/* A framed file written while its rows arrive (zantro_encoder_*). Each piece of the file goes
 * to the sink, void sink(const uint8_t* bytes, size_t size), as soon as it is coded; an
 * exception the sink throws stops the encoder and comes out of the call that fed it. A
 * failure sticks: every later call throws it again. A moved-from Encoder may only be
 * destroyed or assigned to. */
class Encoder {
 public:
  using ByteSink = std::function<void(const uint8_t* bytes, size_t size)>;

  Encoder(int32_t width, int32_t height, int level, ByteSink sink,
          const zantro_options* options = nullptr)
      : state_(new State), width_(width) {
    state_->sink = std::move(sink);
    zantro_encoder* made = nullptr;
    const char* detail = nullptr;
    const zantro_status status = zantro_encoder_create(width, height, level, options, State::put,
                                                       state_.get(), &made, &detail);
    state_->encoder.reset(made);
    settle(status, detail);
  }
  Encoder(Encoder&&) noexcept = default;
  Encoder& operator=(Encoder&&) noexcept = default;

  /* The next rows, stride bytes apart (0: packed). */
  void writeRows(const uint8_t* rgb, int32_t rows, size_t stride = 0) {
    const char* detail = nullptr;
    const zantro_status status = zantro_encoder_write_rows(
        state_->encoder.get(), rgb, stride != 0 ? stride : rowBytes(), rows, &detail);
    settle(status, detail);
  }
  /* Packed rows from a container: as many whole rows as it holds. */
  void writeRows(ByteView rows) {
    const size_t row = rowBytes();
    writeRows(rows.data(), row != 0 ? static_cast<int32_t>(rows.size() / row) : 0, row);
  }

  /* Writes the index and the trailer once every row is in. */
  void finish() {
    const char* detail = nullptr;
    settle(zantro_encoder_finish(state_->encoder.get(), &detail), detail);
  }

  int32_t width() const noexcept { return width_; }

 private:
  struct Release {
    void operator()(zantro_encoder* encoder) const { zantro_encoder_free(encoder); }
  };
  // Where the sink lives: the library keeps its address, so it never moves with the Encoder.
  struct State {
    ByteSink sink;
    std::exception_ptr thrown;
    std::unique_ptr<zantro_encoder, Release> encoder;

    static int put(void* user, const uint8_t* bytes, size_t size) {
      State& state = *static_cast<State*>(user);
      try {
        state.sink(bytes, size);
        return 0;
      } catch (...) {
        state.thrown = std::current_exception();
        return 1;
      }
    }
  };

  size_t rowBytes() const { return size_t{3} * static_cast<size_t>(width_ > 0 ? width_ : 0); }

  // What the sink threw comes first; else the call's status.
  void settle(zantro_status status, const char* detail) {
    if (state_->thrown) std::rethrow_exception(state_->thrown);
    detail::check(status, detail);
  }

  std::unique_ptr<State> state_;
  int32_t width_ = 0;
};

/* Which form the first bytes of a file begin (zantro_identify): ZANTRO_FORM_CLASSIC,
 * ZANTRO_FORM_FRAMED, ZANTRO_FORM_NONE, or ZANTRO_FORM_UNKNOWN with needed (when not null)
 * the bytes it takes to decide. */
inline int identify(ByteView bytes, size_t* needed = nullptr) {
  return zantro_identify(bytes.data(), bytes.size(), needed);
}

/* A file decoded as its bytes arrive (zantro_decoder_*): each piece given to push, rows to the
 * sink, bool sink(const uint8_t* rgb, size_t stride, int32_t first, int32_t count), during
 * push and finish (false stops the decoding: Error with ZANTRO_ERROR_STOPPED). An exception
 * the sink throws stops the decoder and comes out of the call that fed it. A failure sticks.
 * A moved-from Decoder may only be destroyed or assigned to. */
class Decoder {
 public:
  using RowSink = std::function<bool(const uint8_t* rgb, size_t stride, int32_t first,
                                     int32_t count)>;

  explicit Decoder(RowSink sink, const zantro_options* options = nullptr) : state_(new State) {
    state_->sink = std::move(sink);
    zantro_decoder* made = nullptr;
    detail::check(zantro_decoder_create(options, State::take, state_.get(), &made));
    state_->decoder.reset(made);
  }
  Decoder(Decoder&&) noexcept = default;
  Decoder& operator=(Decoder&&) noexcept = default;

  /* The next piece of the file, cut anywhere. */
  void push(ByteView piece) {
    const char* detail = nullptr;
    settle(zantro_decoder_push(state_->decoder.get(), piece.data(), piece.size(), &detail),
           detail);
  }
  /* The end of the file: Error with ZANTRO_ERROR_DAMAGED when bytes are missing. */
  void finish() {
    const char* detail = nullptr;
    settle(zantro_decoder_finish(state_->decoder.get(), &detail), detail);
  }
  /* True, with info, once the header's facts have arrived; false before. Its metadata stays
   * valid while the Decoder lives. */
  bool fileInfo(zantro_file_info& info) const {
    info = zantro_file_info{};
    info.size = sizeof info;
    const zantro_status status = zantro_decoder_file_info(state_->decoder.get(), &info);
    if (status == ZANTRO_ERROR_NEED_INPUT) return false;
    detail::check(status);
    return true;
  }

 private:
  struct Release {
    void operator()(zantro_decoder* decoder) const { zantro_decoder_free(decoder); }
  };
  // Where the sink lives: the library keeps its address, so it never moves with the Decoder.
  struct State {
    RowSink sink;
    std::exception_ptr thrown;
    std::unique_ptr<zantro_decoder, Release> decoder;

    static int take(void* user, const uint8_t* rgb, size_t stride, int32_t first,
                    int32_t count) {
      State& state = *static_cast<State*>(user);
      try {
        return state.sink(rgb, stride, first, count) ? 0 : 1;
      } catch (...) {
        state.thrown = std::current_exception();
        return 1;
      }
    }
  };

  void settle(zantro_status status, const char* detail) {
    if (state_->thrown) std::rethrow_exception(state_->thrown);
    detail::check(status, detail);
  }

  std::unique_ptr<State> state_;
};

}  // namespace zantro

#endif /* ZANTRO_ZANTRO_HPP */
