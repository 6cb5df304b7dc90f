/* The C API on a chosen number of threads, for bench/same_output.py: writes to standard output
 * the compressed file of a PPM image, or the pixels of a compressed file (width x 3 bytes a row,
 * no padding), decoded into one buffer or through a row sink.
 *
 *   same_output_driver encode IMAGE.ppm LEVEL THREADS
 *   same_output_driver decode FILE.zan THREADS
 *   same_output_driver rows FILE.zan THREADS
 *
 * Exit status 0 on success, 1 with a message on standard error otherwise. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zantro/zantro.h"

/* Reads the file into a buffer the caller has to free. NULL means that the file could not be
   opened or that memory ran out. */
static unsigned char* read_all(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  size_t capacity = 1 << 20, length = 0;
  unsigned char* bytes = malloc(capacity);
  for (;;) {
    /* Covers the first allocation as well as the realloc at the end of the previous round. */
    if (bytes == NULL) break;
    length += fread(bytes + length, 1, capacity - length, file);
    /* A buffer left partly empty marks the end. A file of exactly 1 MiB fills the first buffer, so
       it takes a second round, which reads nothing into the doubled one. */
    if (length < capacity) break;
    capacity *= 2;
    bytes = realloc(bytes, capacity);
  }
  fclose(file);
  *size = length;
  return bytes;
}

/* The next header field of a P6 image, skipping blanks and comments; -1 when there is none. */
static long ppm_field(const unsigned char* data, size_t size, size_t* at) {
  /* A comment is skipped up to its newline, which the next round takes as a blank, so any mix of
     blanks and comments is passed over. */
  while (*at < size) {
    if (data[*at] == '#') {
      while (*at < size && data[*at] != '\n') ++*at;
    } else if (data[*at] == ' ' || data[*at] == '\t' || data[*at] == '\r' || data[*at] == '\n') {
      ++*at;
    } else {
      break;
    }
  }
  /* The position is tested before the byte is looked at, so running off the end gives -1 like a
     missing number. */
  if (*at >= size || data[*at] < '0' || data[*at] > '9') return -1;
  long value = 0;
  while (*at < size && data[*at] >= '0' && data[*at] <= '9' && value < 1L << 30) {
    value = value * 10 + (data[*at] - '0');
    ++*at;
  }
  /* The position is left on the byte after the last digit read; the encode branch relies on this
     to find the pixels. */
  return value;
}

/* Always returns 1, so that main can report and leave in one statement. The detail may be NULL and
   is then left out together with its colon. */
static int fail(const char* what, zantro_status status, const char* detail) {
  fprintf(stderr, "same_output_driver: %s: %s%s%s\n", what, zantro_status_text(status),
          detail ? ": " : "", detail ? detail : "");
  return 1;
}

/* Flushes as well, so that an error held back by stdio's buffering still shows in the result. */
static int write_out(const void* bytes, size_t size) {
  return fwrite(bytes, 1, size, stdout) == size && fflush(stdout) == 0 ? 0 : 1;
}

/* What take_rows keeps from one call to the next: the row width, which the callback is not passed,
   and whether a write has failed. */
struct rows_out {
  int32_t width;
  int failed;
};

/* Writes the rows in the order they arrive and ignores first, so the output is right only when
   strips come from top to bottom. Once a write has failed, no later row is written. */
static int take_rows(void* user, const uint8_t* rgb, size_t stride, int32_t first, int32_t count) {
  struct rows_out* out = user;
  (void)first;
  for (int32_t y = 0; y < count && !out->failed; ++y) {
    /* Steps by the stride but writes only width times 3 bytes, which drops any padding between
       rows. */
    out->failed = write_out(rgb + (size_t)y * stride, (size_t)out->width * 3);
  }
  return out->failed;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: same_output_driver encode IMAGE.ppm LEVEL THREADS | "
            "decode FILE.zan THREADS | rows FILE.zan THREADS\n");
    return 1;
  }
  size_t size = 0;
  unsigned char* data = read_all(argv[2], &size);
  if (data == NULL) {
    fprintf(stderr, "same_output_driver: cannot read %s\n", argv[2]);
    return 1;
  }
  zantro_options options;
  zantro_options_init(&options);
  const char* detail = NULL;
  zantro_status status = ZANTRO_OK;
  if (strcmp(argv[1], "encode") == 0 && argc == 5) {
    size_t at = 2;
    /* Declarators are evaluated in order, so the width is read before the height, as the format
       has them. */
    const long width = ppm_field(data, size, &at), height = ppm_field(data, size, &at);
    const long maxval = ppm_field(data, size, &at);
    /* Here at stands on the single blank after the maximum value, and the pixels start one byte
       further. For a 2 x 1 image with the header "P6 2 1 255" and one blank, at is 10 and 6 bytes
       are needed from offset 11. Testing at against size first keeps the subtraction from
       wrapping. */
    if (size < 2 || memcmp(data, "P6", 2) != 0 || width < 0 || height < 0 || maxval != 255 ||
        at >= size || size - at - 1 < (size_t)width * (size_t)height * 3) {
      fprintf(stderr, "same_output_driver: %s is not an 8-bit P6 image\n", argv[2]);
      return 1;
    }
    options.threads = atoi(argv[4]);
    uint8_t* file = NULL;
    size_t file_size = 0;
    status = zantro_encode_ex(data + at + 1, (size_t)width * 3, (int32_t)width, (int32_t)height,
                              atoi(argv[3]), &options, &file, &file_size, &detail);
    if (status != ZANTRO_OK) return fail("encode", status, detail);
    const int result = write_out(file, file_size);
    zantro_free(file);
    free(data);
    return result;
  }
  zantro_info info;
  options.threads = atoi(argv[3]);
  /* The operations below need the image's size, so the header is read before the operation's name
     is looked at. */
  status = zantro_read_info(data, size, &info);
  if (status != ZANTRO_OK) return fail("read_info", status, NULL);
  const size_t stride = (size_t)info.width * 3;
  if (strcmp(argv[1], "decode") == 0) {
    /* The extra byte keeps the request above zero, for which malloc may return NULL. It is not
       written out. */
    uint8_t* rgb = malloc(stride * (size_t)info.height + 1);
    status = zantro_decode_ex(data, size, rgb, stride, &options, &detail);
    if (status != ZANTRO_OK) return fail("decode", status, detail);
    const int result = write_out(rgb, stride * (size_t)info.height);
    free(rgb);
    free(data);
    return result;
  }
  if (strcmp(argv[1], "rows") == 0) {
    /* No pixel buffer is allocated here: the rows go from the library through take_rows straight
       to standard output. */
    struct rows_out out = {info.width, 0};
    status = zantro_decode_rows(data, size, take_rows, &out, &options, &detail);
    if (status != ZANTRO_OK) return fail("decode_rows", status, detail);
    free(data);
    return 0;
  }
  fprintf(stderr, "same_output_driver: unknown operation %s\n", argv[1]);
  return 1;
}
