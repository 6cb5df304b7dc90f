/* Rows of a decoded image written into a pixbuf of the same size or smaller, as they arrive
 * from the top: a thumbnail is averaged over boxes of source pixels a row at a time, so that
 * no more than one row of sums is held beside the pixbuf. */
#ifndef ZANTRO_PIXBUF_ROWS_H
#define ZANTRO_PIXBUF_ROWS_H

#include <stdint.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

typedef struct PixbufRows {
  GdkPixbuf* pixbuf;  /* the caller's; width and height at most the source's */
  int32_t source_width;
  int32_t source_height;
  int32_t next_row;   /* the source row expected next */
  int32_t done_rows;  /* pixbuf rows complete so far */
  uint64_t* sums;     /* one pixbuf row of sums per sample, NULL when not scaling */
} PixbufRows;

/* Prepares rows for a source of source_width x source_height into pixbuf (RGB, 8 bits, no
 * alpha). FALSE when the sums cannot be allocated. */
gboolean pixbufRowsInit(PixbufRows* rows, GdkPixbuf* pixbuf, int32_t source_width,
                        int32_t source_height);

/* Takes count source rows from row first on, stride bytes apart; rows arrive in order.
 * Returns the number of pixbuf rows completed by them, which start at the done_rows value
 * held before the call. */
int32_t pixbufRowsAdd(PixbufRows* rows, const uint8_t* rgb, size_t stride, int32_t first,
                      int32_t count);

void pixbufRowsRelease(PixbufRows* rows);

#endif /* ZANTRO_PIXBUF_ROWS_H */
