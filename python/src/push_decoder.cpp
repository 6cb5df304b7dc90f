/*
 * Decodes a file that arrives in pieces. Python pushes bytes, the library calls back with finished
 * rows, and these are copied into numpy bands that wait in a list until Python takes them. The
 * library runs without the GIL and the callback takes it back for each band. An exception in the
 * callback is parked in the object and raised when the library call has returned.
 */
#include "push_decoder.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "byte_view.h"
#include "file_info_tuple.h"
#include "status_error.h"
#include "zantro/zantro.h"

namespace py = pybind11;

namespace zantro_python {
namespace {

class PushDecoder {
 public:
  PushDecoder(uint64_t maxPixels, int32_t threads) {
    zantro_options options;
    zantro_options_init(&options);
    options.max_pixels = maxPixels;
    options.threads = threads;
    // The library keeps this object's address for its callback, which is why the class cannot be
    // copied or moved.
    const zantro_status status = zantro_decoder_create(&options, takeRows, this, &decoder_);
    if (status != ZANTRO_OK) raiseStatus(status, nullptr);
  }
  ~PushDecoder() { zantro_decoder_free(decoder_); }
  PushDecoder(const PushDecoder&) = delete;
  PushDecoder& operator=(const PushDecoder&) = delete;

  void push(py::handle data) {
    // Declared outside the lambda so that the buffer stays pinned for the whole call and is
    // released with the GIL held again.
    const ByteView bytes(data);
    run([&](const char** detail) {
      return zantro_decoder_push(decoder_, bytes.data(), bytes.size(), detail);
    });
  }

  void finish() {
    run([&](const char** detail) { return zantro_decoder_finish(decoder_, detail); });
  }

  // fileInfoTuple once the header's facts have arrived, None before.
  py::object info() const {
    zantro_file_info told{};
    told.size = sizeof told;
    const zantro_status status = zantro_decoder_file_info(decoder_, &told);
    // Needing more input is a normal state here, not an error.
    if (status == ZANTRO_ERROR_NEED_INPUT) return py::none();
    if (status != ZANTRO_OK) raiseStatus(status, nullptr);
    return fileInfoTuple(told);
  }

  // The (first_row, rows) bands decoded and not yet taken.
  py::list takeBands() {
    py::list bands = bands_;
    // A fresh list replaces the old one; clearing it instead would also empty the list being
    // returned, which is the same object.
    bands_ = py::list();
    return bands;
  }

 private:
  // Runs a call of the library without the GIL; one at a time, since a decoder is one file.
  template <typename Call>
  void run(Call call) {
    // Tested and set under the GIL, so two threads cannot both get past it, although the GIL is
    // released during the call itself.
    if (busy_) throw py::value_error("the decoder is in use by another thread");
    busy_ = true;
    const char* detail = nullptr;
    zantro_status status;
    {
      py::gil_scoped_release release;
      status = call(&detail);
    }
    busy_ = false;
    // Looked at before status, so the original Python exception wins over the library's own report
    // of the stopped call.
    if (sinkError_) {
      // What the sink raised (a failed allocation of a band) is raised here, as it was.
      py::error_already_set error = std::move(*sinkError_);
      // Emptied before the throw, or the next push would raise the same error again.
      sinkError_.reset();
      throw error;
    }
    if (status != ZANTRO_OK) raiseStatus(status, detail);
  }

  static int takeRows(void* user, const uint8_t* rgb, size_t stride, int32_t first,
                      int32_t count) {
    PushDecoder& self = *static_cast<PushDecoder*>(user);
    // Taken outside the try block so that it is still held in the handler, which handles a Python
    // exception.
    py::gil_scoped_acquire acquire;
    try {
      // The width is asked for once, at the first band, and kept for the later ones.
      if (self.width_ < 0) {
        zantro_file_info told{};
        told.size = sizeof told;
        if (zantro_decoder_file_info(self.decoder_, &told) != ZANTRO_OK) return 1;
        self.width_ = told.width;
      }
      const size_t rowBytes = size_t{3} * static_cast<size_t>(self.width_);
      py::array_t<uint8_t> rows({static_cast<py::ssize_t>(count),
                                 static_cast<py::ssize_t>(self.width_), py::ssize_t{3}});
      uint8_t* const to = rows.mutable_data();
      for (int32_t y = 0; y < count; ++y) {
        // Drops any padding between rows: at width 4 a row has 12 bytes, so with a stride of 16
        // row 1 is copied from offset 16 to offset 12. The copy also lets the band outlive the
        // library's buffer.
        std::memcpy(to + rowBytes * static_cast<size_t>(y), rgb + stride * static_cast<size_t>(y),
                    rowBytes);
      }
      self.bands_.append(py::make_tuple(first, std::move(rows)));
      return 0;
    } catch (py::error_already_set& error) {
      self.sinkError_ = std::make_unique<py::error_already_set>(std::move(error));
      return 1;
    }
  }

  zantro_decoder* decoder_ = nullptr;
  py::list bands_;
  // Negative until the first band arrives.
  int32_t width_ = -1;
  bool busy_ = false;
  std::unique_ptr<py::error_already_set> sinkError_;
};

}  // namespace

// Both constructor arguments must be given, as neither has a default. pybind11 enters the bound
// methods with the GIL held, which the busy flag and the swap of the band list rely on.
void addPushDecoder(py::module_& module) {
  py::class_<PushDecoder>(module, "Decoder")
      .def(py::init<uint64_t, int32_t>(), py::arg("max_pixels"), py::arg("threads"))
      .def("push", &PushDecoder::push, py::arg("data"))
      .def("finish", &PushDecoder::finish)
      .def("info", &PushDecoder::info)
      .def("take_bands", &PushDecoder::takeBands);
}

}  // namespace zantro_python
