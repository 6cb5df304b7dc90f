#include "pixbuf_rows.h"

#include <string.h>

/* The first source index that falls in target index t when size source indices map onto
 * target ones: x lands in floor(x * target / source). */
static int64_t boxStart(int64_t t, int64_t source, int64_t target) {
  return (t * source + target - 1) / target;
}

gboolean pixbufRowsInit(PixbufRows* rows, GdkPixbuf* pixbuf, int32_t source_width,
                        int32_t source_height) {
  memset(rows, 0, sizeof *rows);
  rows->pixbuf = pixbuf;
  rows->source_width = source_width;
  rows->source_height = source_height;
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  if (width == source_width && height == source_height) return TRUE;
  rows->sums = g_try_new0(uint64_t, (gsize)width * 3);
  return rows->sums != NULL;
}

static void copyRow(PixbufRows* rows, const uint8_t* rgb, int32_t row) {
  guchar* pixels = gdk_pixbuf_get_pixels(rows->pixbuf);
  memcpy(pixels + (gsize)row * (gsize)gdk_pixbuf_get_rowstride(rows->pixbuf), rgb,
         (gsize)rows->source_width * 3);
}

/* Adds one source row to the sums of its pixbuf row, column box by column box. */
static void sumRow(PixbufRows* rows, const uint8_t* rgb) {
  int64_t width = gdk_pixbuf_get_width(rows->pixbuf);
  int64_t x = 0;
  for (int64_t t = 0; t < width; ++t) {
    int64_t end = boxStart(t + 1, rows->source_width, width);
    uint64_t* sum = rows->sums + t * 3;
    for (; x < end; ++x) {
      sum[0] += rgb[x * 3];
      sum[1] += rgb[x * 3 + 1];
      sum[2] += rgb[x * 3 + 2];
    }
  }
}

/* Writes the averages of pixbuf row t, whose box held box_rows source rows, and clears the
 * sums for the next. */
static void flushRow(PixbufRows* rows, int32_t t, int64_t box_rows) {
  int64_t width = gdk_pixbuf_get_width(rows->pixbuf);
  guchar* out = gdk_pixbuf_get_pixels(rows->pixbuf) +
                (gsize)t * (gsize)gdk_pixbuf_get_rowstride(rows->pixbuf);
  for (int64_t c = 0; c < width; ++c) {
    uint64_t box = (uint64_t)((boxStart(c + 1, rows->source_width, width) -
                               boxStart(c, rows->source_width, width)) * box_rows);
    for (int s = 0; s < 3; ++s) {
      out[c * 3 + s] = (guchar)((rows->sums[c * 3 + s] + box / 2) / box);
      rows->sums[c * 3 + s] = 0;
    }
  }
}

int32_t pixbufRowsAdd(PixbufRows* rows, const uint8_t* rgb, size_t stride, int32_t first,
                      int32_t count) {
  int32_t before = rows->done_rows;
  int64_t height = gdk_pixbuf_get_height(rows->pixbuf);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* row = rgb + (size_t)i * stride;
    int32_t y = first + i;
    if (y != rows->next_row) continue; /* rows come once, in order; guard all the same */
    rows->next_row = y + 1;
    if (rows->sums == NULL) {
      copyRow(rows, row, y);
      rows->done_rows = y + 1;
      continue;
    }
    sumRow(rows, row);
    int32_t t = rows->done_rows;
    int64_t end = boxStart(t + 1, rows->source_height, height);
    if (y + 1 == end) {
      flushRow(rows, t, end - boxStart(t, rows->source_height, height));
      rows->done_rows = t + 1;
    }
  }
  return rows->done_rows - before;
}

void pixbufRowsRelease(PixbufRows* rows) {
  g_free(rows->sums);
  rows->sums = NULL;
}
