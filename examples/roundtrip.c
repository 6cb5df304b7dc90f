/* Compresses a binary PPM image in memory, decodes it again and checks every pixel:
 *   roundtrip image.ppm [level]
 * Build: cc -std=c99 roundtrip.c -o roundtrip $(pkg-config --cflags --libs zantro) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zantro/zantro.h>

static int fail(const char* what) {
  fprintf(stderr, "roundtrip: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  FILE* in = argc > 1 ? fopen(argv[1], "rb") : NULL;
  int width = -1, height = -1, maxval = 0, level = argc > 2 ? atoi(argv[2]) : 0;
  /* The simplest P6 header: magic, width, height, 255, one whitespace byte; no comments. */
  if (!in || fscanf(in, "P6 %d %d %d", &width, &height, &maxval) != 3 || maxval != 255 ||
      fgetc(in) == EOF || zantro_check_size(width, height) != ZANTRO_OK)
    return fail("usage: roundtrip image.ppm [level]  (P6, maxval 255, no comments)");
  size_t stride = (size_t)width * 3, size = stride * (size_t)height, packed_size = 0;
  uint8_t *rgb = malloc(size + 1), *packed = NULL, *decoded = NULL;
  if (!rgb || fread(rgb, 1, size, in) != size) return fail("cannot read the pixels");

  zantro_info info;
  zantro_status status = zantro_encode(rgb, stride, width, height, level, &packed, &packed_size);
  if (status == ZANTRO_OK) status = zantro_read_info(packed, packed_size, &info);
  if (status == ZANTRO_OK) { /* the caller owns the decoded rows: info says how many */
    decoded = malloc((size_t)info.width * 3 * (size_t)info.height + 1);
    status = decoded ? zantro_decode(packed, packed_size, decoded, (size_t)info.width * 3)
                     : ZANTRO_ERROR_NO_MEMORY;
  }
  if (status != ZANTRO_OK) return fail(zantro_status_text(status));
  int same = info.width == width && info.height == height && memcmp(rgb, decoded, size) == 0;
  printf("%dx%d, level %d: %zu pixel bytes, %zu compressed bytes, round trip %s\n", width,
         height, info.level, size, packed_size, same ? "exact" : "DIFFERS");
  zantro_free(packed);
  free(decoded);
  free(rgb);
  fclose(in);
  return same ? 0 : 1;
}
