#pragma once
// What the desktop modules' tests share: files of either form at any level written through
// the public API, files on disk, the box average a thumbnail must hold, and damaged copies.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "api/api_support.h"
#include "imageio/temp_dir.h"

namespace zantro_desktop_test {

using zantro_api_test::Bytes;
using zantro_api_test::Image;

struct FileForm {
  const char* name;
  int32_t form;        // ZANTRO_FORM_CLASSIC or ZANTRO_FORM_FRAMED
  int level;
  int32_t strip_rows;  // framed: rows per strip, 0 for the default
};

// Test names show the form's name.
inline void PrintTo(const FileForm& form, std::ostream* out) { *out << form.name; }

// Every form at every level, framed files in strips of 64 rows so that small images have
// several.
std::vector<FileForm> everyForm();

// image compressed as form says, with metadata for a framed file (or NULL); fails the test
// unless it succeeds.
Bytes compressed(const Image& image, const FileForm& form,
                 const zantro_metadata* metadata = nullptr);

// Writes bytes to path; fails the test otherwise.
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);

// The image of width x height that averaging image over boxes gives: target pixel (x, y)
// holds the rounded mean of the source pixels whose floor(sx * width / source width) is x and
// floor(sy * height / source height) is y.
Image boxAverage(const Image& image, int32_t width, int32_t height);

// The byte offset and size of each strip's chunk in a framed file, from its index.
struct StripPlace {
  size_t offset;
  size_t size;
};
std::vector<StripPlace> stripPlaces(const Bytes& file);

}  // namespace zantro_desktop_test
