/*
 * Turns numpy arrays into the pointer, stride and 32-bit sizes that the library takes. Images to
 * encode and arrays to decode into pass the same dtype, shape and layout checks, but an unsuitable
 * layout is copied for the first and refused for the second. The resulting PixelRows owns nothing:
 * its pointer leads into the array, which must outlive it. Sizes are checked before they are
 * narrowed to 32 bits.
 */
#include "pixel_arrays.h"

#include <string>

#include "status_error.h"
#include "zantro/zantro.h"

namespace py = pybind11;

namespace zantro_python {
namespace {

constexpr py::ssize_t kSamples = 3;

std::string shapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    if (axis > 0) text += ", ";
    text += std::to_string(array.shape(axis));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

void checkDtypeAndShape(const py::array& array, const char* what) {
  const py::dtype dtype = array.dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 1) {
    throw py::type_error(std::string("expected ") + what + " of dtype uint8, got " +
                         py::str(static_cast<const py::handle&>(dtype)).cast<std::string>());
  }
  // The axis count comes first, since shape(2) exists only with three axes.
  if (array.ndim() != 3 || array.shape(2) != kSamples) {
    throw py::value_error(std::string("expected ") + what +
                          " of shape (height, width, 3), got shape " + shapeText(array));
  }
}

// Whether the library can walk array's rows in place (see the header), and their stride.
bool rowsInPlace(const py::array& array, size_t& stride) {
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  const py::ssize_t rowBytes = kSamples * width;
  stride = static_cast<size_t>(rowBytes);
  if (width == 0 || height == 0) return true;
  // A one-pixel row has no second pixel to step to, so its pixel stride is ignored.
  const bool packedPixels = array.strides(2) == 1 && (width == 1 || array.strides(1) == kSamples);
  if (!packedPixels) return false;
  if (height == 1) return true;
  // With width 4 a row is 12 bytes: a crop with stride 30 passes, while a flipped image (-30) or a
  // broadcast row (0) does not.
  if (array.strides(0) < rowBytes) return false;
  stride = static_cast<size_t>(array.strides(0));
  return true;
}

void describeRows(const py::array& array, size_t stride, PixelRows& rows) {
  // Callers have held the shape to 32-bit sizes by now, so the casts lose nothing.
  rows.width = static_cast<int32_t>(array.shape(1));
  rows.height = static_cast<int32_t>(array.shape(0));
  rows.stride = stride;
  const bool hasPixels = rows.width > 0 && rows.height > 0;
  rows.rgb = hasPixels ? static_cast<uint8_t*>(const_cast<void*>(array.data())) : nullptr;
}

}  // namespace

void checkImageSize(int64_t width, int64_t height) {
  // Ranges are tested before the casts: a width of 2^32 + 1 would otherwise narrow to 1 and pass.
  const bool fits = width >= 0 && height >= 0 && width <= ZANTRO_MAX_DIMENSION &&
                    height <= ZANTRO_MAX_DIMENSION &&
                    zantro_check_size(static_cast<int32_t>(width),
                                      static_cast<int32_t>(height)) == ZANTRO_OK;
  if (!fits) raiseStatus(ZANTRO_ERROR_UNSUPPORTED_SIZE, nullptr);
}

py::array readablePixels(py::handle image, PixelRows& rows) {
  py::array array = py::array::ensure(image);
  if (!array) throw py::type_error("expected an image array of shape (height, width, 3)");
  checkDtypeAndShape(array, "an image");
  checkImageSize(array.shape(1), array.shape(0));
  size_t stride = 0;
  if (!rowsInPlace(array, stride)) {
    // The copy replaces array, so the pointer taken below leads into it and the returned array
    // keeps it alive.
    array = py::array::ensure(array, py::array::c_style);
    if (!array) throw py::error_already_set();
    stride = static_cast<size_t>(kSamples * array.shape(1));
  }
  describeRows(array, stride, rows);
  return array;
}

py::array newPixels(int32_t width, int32_t height, PixelRows& rows) {
  py::array array = py::array_t<uint8_t>({py::ssize_t{height}, py::ssize_t{width}, kSamples});
  describeRows(array, static_cast<size_t>(kSamples * width), rows);
  return array;
}

void writablePixels(py::handle out, int32_t width, int32_t height, PixelRows& rows) {
  // A list is refused, not converted: the pixels would land in a temporary array the caller never
  // sees.
  if (!py::isinstance<py::array>(out)) {
    throw py::type_error(std::string("expected out to be a numpy array, got ") +
                         Py_TYPE(out.ptr())->tp_name);
  }
  const py::array array = py::reinterpret_borrow<py::array>(out);
  checkDtypeAndShape(array, "out");
  if (array.shape(0) != height || array.shape(1) != width) {
    throw py::value_error("expected out of shape (" + std::to_string(height) + ", " +
                          std::to_string(width) + ", 3) for this image, got shape " +
                          shapeText(array));
  }
  if (!array.writeable()) throw py::value_error("expected out to be writable");
  size_t stride = 0;
  if (!rowsInPlace(array, stride)) {
    throw py::value_error(
        "expected out with each pixel's 3 bytes adjacent and rows in increasing order");
  }
  describeRows(array, stride, rows);
}

}  // namespace zantro_python
