#pragma once
// A read-only view of the bytes of any object that exports a contiguous buffer (bytes,
// bytearray, memoryview, mmap, numpy arrays), held for as long as the view lives so that the
// exporter can neither free nor resize the memory while the library reads it without the GIL.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace zantro_python {

class ByteView {
 public:
  // Raises TypeError for objects without a buffer and ValueError for non-contiguous ones.
  explicit ByteView(pybind11::handle source);
  ~ByteView();
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;

  const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

}  // namespace zantro_python
