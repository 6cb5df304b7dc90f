// Times libpng and libspng in memory on each PNG named on the command line: reading it as
// 8-bit RGB rows, and writing those rows back at zlib level 1 with each filter choice, with
// zlib's run-length and Huffman-only strategies on the fastest filters (and at level 6,
// adaptive filters, for scale). Every written file is read back and checked.
// Prints one tab-separated line per image, library and setting: MB/s of raw pixels (median
// of the repeats) and the bytes written.
//   png_library_bench [--repeats N] FILE.png...

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Pixels in the one layout both libraries read into and write from: 3 bytes each, rows packed
// without padding, row y starting at y * rowBytes(). The product is taken in size_t because three
// times a large 32-bit width need not fit in 32 bits.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  size_t rowBytes() const { return 3 * size_t{width}; }
};

// One compression choice, spelled in the flags of both libraries, so that a single table entry
// drives both writers. The two filter fields have to name the same filters for the comparison to
// be fair. The strategy comes last, so entries can leave it at zlib's default.
struct WriteSetting {
  const char* name;
  int level;
  int spngFilters;  // SPNG_FILTER_CHOICE_* bits
  int pngFilters;   // PNG_FILTER_* bits, the same choice
  int strategy = Z_DEFAULT_STRATEGY;
};

// The name goes into the output's setting column as it stands: the level, the filter choice, then
// the zlib strategy where it is not the default.
const WriteSetting kSettings[] = {
    {"l1-none", 1, SPNG_FILTER_CHOICE_NONE, PNG_FILTER_NONE},
    {"l1-sub", 1, SPNG_FILTER_CHOICE_SUB, PNG_FILTER_SUB},
    {"l1-up", 1, SPNG_FILTER_CHOICE_UP, PNG_FILTER_UP},
    {"l1-paeth", 1, SPNG_FILTER_CHOICE_PAETH, PNG_FILTER_PAETH},
    {"l1-all", 1, SPNG_FILTER_CHOICE_ALL, PNG_ALL_FILTERS},
    {"l6-all", 6, SPNG_FILTER_CHOICE_ALL, PNG_ALL_FILTERS},
    {"l1-up-rle", 1, SPNG_FILTER_CHOICE_UP, PNG_FILTER_UP, Z_RLE},
    {"l1-sub-rle", 1, SPNG_FILTER_CHOICE_SUB, PNG_FILTER_SUB, Z_RLE},
    {"l1-up-huffman", 1, SPNG_FILTER_CHOICE_UP, PNG_FILTER_UP, Z_HUFFMAN_ONLY},
    {"l1-sub-huffman", 1, SPNG_FILTER_CHOICE_SUB, PNG_FILTER_SUB, Z_HUFFMAN_ONLY},
    {"l1-paeth-huffman", 1, SPNG_FILTER_CHOICE_PAETH, PNG_FILTER_PAETH, Z_HUFFMAN_ONLY},
};

// --- libspng ---

bool spngRead(const std::vector<uint8_t>& file, Image& image) {
  // Failures only clear ok, so control always reaches the one place that frees the context. On
  // failure the image may already carry a new size and partly written pixels.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr{};
  size_t size = 0;
  bool ok =
      spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
  if (ok) {
    image.width = ihdr.width;
    image.height = ihdr.height;
    // Allocates only when the image does not have this size yet. The timed reads in main reuse an
    // image that was filled before, so they measure decoding without the allocation.
    image.rgb.resize(size);
    ok = spng_decode_image(ctx, image.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
  }
  spng_ctx_free(ctx);
  return ok;
}

// The stream callback of the encoder: user is the vector given to spng_set_png_stream, and 0 tells
// libspng that all bytes were taken.
int spngAppend(spng_ctx*, void* user, void* data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(user);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + length);
  return 0;
}

bool spngWrite(const Image& image, const WriteSetting& setting, std::vector<uint8_t>& out) {
  // Clearing keeps the capacity, so later runs on the same vector seldom have to grow it. The
  // first run bears most of that cost, and the median plays it down.
  out.clear();
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_stream(ctx, spngAppend, &out);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, setting.level);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, setting.spngFilters);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, setting.strategy);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  // With no pixels and the progressive flag, this call only prepares the encoder; the rows follow
  // one by one below, as in pngWrite. The finalize flag has the file's end written after the last
  // row.
  bool ok = spng_set_ihdr(ctx, &ihdr) == 0 &&
            spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
  for (uint32_t y = 0; ok && y < image.height; ++y) {
    const int status =
        spng_encode_row(ctx, image.rgb.data() + y * image.rowBytes(), image.rowBytes());
    // libspng reports the end of the image through SPNG_EOI on the last row. That counts as
    // success there, but as a failure on any earlier row.
    ok = status == 0 || (status == SPNG_EOI && y + 1 == image.height);
  }
  spng_ctx_free(ctx);
  return ok;
}

// --- libpng (errors by longjmp: nothing with a destructor lives between setjmp and the calls) ---

struct PngReader {
  const std::vector<uint8_t>* file;
  size_t at;
};

// Copies the next bytes for libpng or gives up. The position never passes the end of the file, so
// the subtraction cannot wrap around.
void pngTake(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in pngRead, so the copy below is
  // skipped.
  if (reader->file->size() - reader->at < length) png_error(png, "truncated");
  std::memcpy(data, reader->file->data() + reader->at, length);
  reader->at += length;
}

bool pngRead(const std::vector<uint8_t>& file, Image& image) {
  PngReader reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A later libpng error arrives here as a second, nonzero return of setjmp. The structs are
  // released on this path as well as at the normal end.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, pngTake);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  // rowBytes() depends on the width, which therefore has to be set first.
  image.rgb.resize(image.rowBytes() * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    png_read_row(png, image.rgb.data() + y * image.rowBytes(), nullptr);
  }
  // Reads on to the closing chunk, so a file cut off after its pixels still counts as a failure.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but the function has to exist: given a null pointer, libpng would fall
// back on its own flush, which takes the user pointer for a FILE.
void pngNoFlush(png_structp) {}

// The counterpart of spngWrite: the same rows and setting, one row at a time, into a vector that
// is cleared first. It returns false when libpng reports an error.
bool pngWrite(const Image& image, const WriteSetting& setting, std::vector<uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, pngAppend, pngNoFlush);
  png_set_compression_level(png, setting.level);
  // With several filter bits set, libpng picks a filter for each row; with a single one it has no
  // choice to make.
  png_set_filter(png, 0, setting.pngFilters);
  png_set_compression_strategy(png, setting.strategy);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgb.data() + y * image.rowBytes());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- timing ---

using Clock = std::chrono::steady_clock;

// Gives up with -1 at the first failing run, a value no real timing can have. For five runs it
// returns the third smallest time; for an even count the upper of the two middle ones, such as the
// third of four.
template <typename Run>
double medianSeconds(int repeats, Run run) {
  std::vector<double> seconds;
  for (int i = 0; i < repeats; ++i) {
    const Clock::time_point start = Clock::now();
    if (!run()) return -1.0;
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// The speed counts raw pixel bytes for reading and writing alike, so lines with different file
// sizes can be compared: 12,000,000 bytes in 0.05 s print as 240.0.
void printLine(const std::string& image, const char* library, const char* operation,
               const char* setting, size_t rawBytes, double seconds, size_t bytes) {
  std::printf("%s\t%s\t%s\t%s\t%.1f\t%zu\n", image.c_str(), library, operation, setting,
              rawBytes / seconds / 1e6, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5;
  int first = 1;
  // The option is recognised only as the first argument; file names then start at index 3.
  if (argc > 2 && std::strcmp(argv[1], "--repeats") == 0) {
    repeats = std::atoi(argv[2]);
    first = 3;
  }
  std::printf("image\tlibrary\toperation\tsetting\tMB/s\tbytes\n");
  for (int index = first; index < argc; ++index) {
    std::ifstream in(argv[index], std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the reading test below turns down.
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::string name = argv[index];
    // Without a slash rfind returns npos, and adding 1 wraps it to 0, which keeps the whole name.
    name = name.substr(name.rfind('/') + 1);
    Image image;
    Image check;
    // Both libraries have to agree on the pixels before anything is timed. This also leaves check
    // at its full size for the timed reads.
    if (!spngRead(file, image) || !pngRead(file, check) || check.rgb != image.rgb) {
      std::fprintf(stderr, "%s: not an 8-bit RGB PNG both libraries read alike\n", argv[index]);
      return 1;
    }
    const size_t raw = image.rgb.size();
    printLine(name, "libspng", "read", "-", raw,
              medianSeconds(repeats, [&] { return spngRead(file, check); }), file.size());
    printLine(name, "libpng", "read", "-", raw,
              medianSeconds(repeats, [&] { return pngRead(file, check); }), file.size());
    // Shared by all settings and both libraries. After each timing it holds the file of the last
    // run, which is then verified and whose size is printed.
    std::vector<uint8_t> out;
    for (const WriteSetting& setting : kSettings) {
      struct Library {
        const char* name;
        bool (*write)(const Image&, const WriteSetting&, std::vector<uint8_t>&);
      };
      // Both writers have the same signature, so each setting is timed on one library straight
      // after the other.
      for (const Library& library : {Library{"libspng", spngWrite}, Library{"libpng", pngWrite}}) {
        const double seconds =
            medianSeconds(repeats, [&] { return library.write(image, setting, out); });
        // The time is tested first, so the output of a failed write is never read. Both libraries'
        // files are read back with libspng, outside the timed span.
        if (seconds < 0 || !spngRead(out, check) || check.rgb != image.rgb) {
          std::fprintf(stderr, "%s: %s %s did not round-trip\n", argv[index], library.name,
                       setting.name);
          return 1;
        }
        printLine(name, library.name, "write", setting.name, raw, seconds, out.size());
      }
    }
  }
  return 0;
}
