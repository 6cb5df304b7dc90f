/*
 * libzantro: lossless compression of 24-bit colour images, in memory.
 *
 * Read me first, the contract:
 * - Pixels are rows of width x 3 bytes, each pixel red, green, blue (the order of PPM, PNG
 *   and numpy images), the top row first. stride is the number of bytes from the start of
 *   one row to the start of the next and must be at least width x 3; rows may be padded, and
 *   the padding is never read or written. A stride whose rows would reach past the end of
 *   the address space or past the largest possible object ((height - 1) x stride + width x 3
 *   above PTRDIFF_MAX) is ZANTRO_ERROR_INVALID_ARGUMENT.
 * - A compressed file is the complete byte sequence that the zantro command writes: the
 *   library's output for an image and level is exactly the file that `zantro c` writes for
 *   the same pixels and level.
 * - Ownership: zantro_encode allocates its output; free it with zantro_free. Every other
 *   buffer stays the caller's, and the library keeps no pointer to any of them after a call.
 * - Every function returns a status and never prints, exits or aborts, whatever the input.
 *   Nothing is read or written outside the buffers described by the arguments. On failure
 *   nothing stays allocated; a decode that fails may have written part of the pixels.
 * - There is no global state: any number of threads may call any function at once, on
 *   different images or on the same compressed bytes.
 * - Statuses are stable: their values never change, and new ones are added only at the end.
 */
#ifndef ZANTRO_ZANTRO_H
#define ZANTRO_ZANTRO_H

#include <stddef.h>
#include <stdint.h>

#include "zantro/zantro_version.h"

/* On Windows, a program that uses the DLL imports each call, and the DLL exports it; a program
 * that links the static library defines ZANTRO_STATIC (its CMake target and zantro.pc's
 * static flags do) and takes the calls as plain functions. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ZANTRO_STATIC)
#define ZANTRO_API
#elif defined(ZANTRO_BUILDING_LIBRARY)
#define ZANTRO_API __declspec(dllexport)
#else
#define ZANTRO_API __declspec(dllimport)
#endif
#elif defined(ZANTRO_BUILDING_LIBRARY) && defined(__GNUC__)
#define ZANTRO_API __attribute__((visibility("default")))
#else
#define ZANTRO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The number of low bits of each sample that bypass prediction: 0, 1 or 2. Every level is
 * lossless; they differ in how the dropped bits are coded. */
#define ZANTRO_MIN_LEVEL 0
#define ZANTRO_MAX_LEVEL 2

/* Size limits of the format: each dimension at most 2^24, and at most 2^29 - 1 pixels, so
 * that every plane and count fits the format's 32-bit sizes. 0 x N and N x 0 images are
 * valid and have no pixels. */
#define ZANTRO_MAX_DIMENSION 16777216
#define ZANTRO_MAX_PIXELS 536870911

/* The bytes zantro_read_header needs to tell whether data begins a compressed file. */
#define ZANTRO_HEADER_BYTES 9

typedef enum zantro_status {
  ZANTRO_OK = 0,
  ZANTRO_ERROR_INVALID_ARGUMENT,  /* a NULL pointer, a negative size or a bad option */
  ZANTRO_ERROR_UNSUPPORTED_LEVEL, /* a level outside 0..2 */
  ZANTRO_ERROR_UNSUPPORTED_SIZE,  /* dimensions outside the format's limits */
  ZANTRO_ERROR_DAMAGED,           /* damaged, truncated, or not a compressed file */
  ZANTRO_ERROR_NO_MEMORY,         /* an allocation failed */
  ZANTRO_ERROR_BUFFER_TOO_SMALL,  /* stride below width x 3 */
  ZANTRO_ERROR_LIMIT_EXCEEDED,    /* the image has more pixels than the caller allows */
  ZANTRO_ERROR_CODER,             /* the entropy coder refused its input (see detail) */
  ZANTRO_ERROR_STOPPED            /* the caller's row sink stopped the decoding */
} zantro_status;

/* Which statuses mean that the compressed data is at fault: ZANTRO_ERROR_DAMAGED, and
 * ZANTRO_ERROR_CODER from a decoding call whose detail is "invalid number of data symbols":
 * a record whose alphabet field is damaged (outside 2..2048) makes the entropy coder refuse
 * it. That refusal stays apart from ZANTRO_ERROR_DAMAGED because the zantro command reports
 * the coder's refusals in the coder's own words and all other damage in its own. Treat both
 * as bad data. ZANTRO_ERROR_CODER with any other detail (such as "cannot assign model
 * memory") is a failure of the coder itself, on either side, not of the input.
 * ZANTRO_ERROR_NO_MEMORY from a decoding call may also come from a damaged header that claims
 * a larger image than memory allows: options.max_pixels refuses such a file before anything
 * large is allocated. */

/* A short English sentence for status, never NULL (also for values this version does not
 * know). The string is static: never free it. */
ZANTRO_API const char* zantro_status_text(zantro_status status);

/* The enumerator's name of status, such as "ZANTRO_ERROR_DAMAGED"; NULL for a value this
 * version does not know. Statuses run from 0 without gaps, so a binding lists them all by
 * asking from 0 until NULL. The string is static: never free it. */
ZANTRO_API const char* zantro_status_name(zantro_status status);

/* ZANTRO_VERSION_NUMBER of the library actually linked: major x 10000 + minor x 100 +
 * patch. */
ZANTRO_API int zantro_version_number(void);
/* ZANTRO_VERSION_STRING of the library actually linked, "major.minor.patch"; static. */
ZANTRO_API const char* zantro_version_string(void);

/* Options for the _ex functions. Start from zantro_options_init (or ZANTRO_OPTIONS_INIT),
 * then set the fields you need: new fields are only ever added at the end, and size tells
 * the library how many of them the caller knows. */
typedef struct zantro_options {
  size_t size;         /* sizeof(zantro_options) as the caller compiled it */
  uint64_t max_pixels; /* decoding: refuse larger images with ZANTRO_ERROR_LIMIT_EXCEEDED
                          before anything large is allocated; 0 means the format's limit */
  int32_t threads;     /* threads to code one image with, the caller's among them; 1 (the
                          default) and 0 mean the caller's alone. Encoding's passes before
                          its coding use up to 16, its coding at most one per record of the
                          file (3 at level 0, 4 at levels 1 and 2); decoding uses one more
                          than the records (and up to 16 for its last pass at levels 1 and
                          2); images under 32,768 pixels take one. The threads live only for
                          the call. Output, decoded pixels and every status are those of one
                          thread; when the system refuses a thread the call runs on the
                          caller's alone. What each thread costs in memory is in the
                          library's guide, docs/api.md. */
} zantro_options;

#define ZANTRO_OPTIONS_INIT {sizeof(zantro_options), 0, 1}

/* Sets *options to the defaults. */
ZANTRO_API void zantro_options_init(zantro_options* options);

/* ZANTRO_OK when width x height is an image the format can hold, else
 * ZANTRO_ERROR_UNSUPPORTED_SIZE. For callers that refuse an image before reading its
 * pixels. */
ZANTRO_API zantro_status zantro_check_size(int32_t width, int32_t height);

/* Compresses height rows of width pixels at rgb (see the contract for the layout) at level
 * 0, 1 or 2. On ZANTRO_OK, *out points to a buffer of *out_size bytes allocated by the
 * library, holding the complete compressed file; release it with zantro_free. On failure
 * *out is NULL and *out_size 0. rgb may be NULL when the image has no pixels.
 * Returns ZANTRO_ERROR_INVALID_ARGUMENT (NULL out, out_size or rgb, negative sizes, a stride
 * too large for any buffer),
 * ZANTRO_ERROR_UNSUPPORTED_LEVEL, ZANTRO_ERROR_UNSUPPORTED_SIZE,
 * ZANTRO_ERROR_BUFFER_TOO_SMALL (stride below width x 3), ZANTRO_ERROR_NO_MEMORY or
 * ZANTRO_ERROR_CODER. */
ZANTRO_API zantro_status zantro_encode(const uint8_t* rgb, size_t stride, int32_t width,
                                       int32_t height, int level, uint8_t** out,
                                       size_t* out_size);

/* zantro_encode with options (NULL for the defaults). If detail is not NULL it receives a
 * static sentence on the failure, the coder's own message for ZANTRO_ERROR_CODER, and NULL
 * on success. */
ZANTRO_API zantro_status zantro_encode_ex(const uint8_t* rgb, size_t stride, int32_t width,
                                          int32_t height, int level,
                                          const zantro_options* options, uint8_t** out,
                                          size_t* out_size, const char** detail);

/* Releases a buffer returned by zantro_encode; NULL is allowed. */
ZANTRO_API void zantro_free(void* buffer);

typedef struct zantro_info {
  int32_t width;
  int32_t height;
  int32_t level;
} zantro_info;

/* Reads and checks the header of the compressed file data[0, size) without decoding it: the
 * level, the size limits, and that the file is long enough for the records its size needs.
 * On ZANTRO_OK *info holds the image's width, height and level; decode it into height rows
 * of at least width x 3 bytes each. Returns ZANTRO_ERROR_INVALID_ARGUMENT (NULL data with a
 * nonzero size, NULL info) or ZANTRO_ERROR_DAMAGED. */
ZANTRO_API zantro_status zantro_read_info(const uint8_t* data, size_t size, zantro_info* info);

/* Reads only the header at the start of data[0, size), for a caller that holds just the first
 * bytes of a file, such as a format detector: ZANTRO_OK, with *info as zantro_read_info gives
 * it, when the bytes begin a file this library reads (ZANTRO_HEADER_BYTES suffice); unlike
 * zantro_read_info it does not check that the records follow. Returns
 * ZANTRO_ERROR_INVALID_ARGUMENT (NULL info, NULL data with a nonzero size) or
 * ZANTRO_ERROR_DAMAGED (too few bytes, or not a header). */
ZANTRO_API zantro_status zantro_read_header(const uint8_t* data, size_t size, zantro_info* info);

/* zantro_read_info with options (NULL for the defaults): also ZANTRO_ERROR_LIMIT_EXCEEDED
 * when the image has more than options->max_pixels pixels. */
ZANTRO_API zantro_status zantro_read_info_ex(const uint8_t* data, size_t size,
                                             const zantro_options* options, zantro_info* info);

/* Decodes the compressed file data[0, size) into the caller's buffer rgb of info.height rows
 * of stride bytes (see zantro_read_info). rgb may be NULL when the image has no pixels.
 * Returns ZANTRO_ERROR_INVALID_ARGUMENT (also for a stride too large for any buffer),
 * ZANTRO_ERROR_BUFFER_TOO_SMALL (stride below width x 3), ZANTRO_ERROR_DAMAGED,
 * ZANTRO_ERROR_NO_MEMORY or ZANTRO_ERROR_CODER. A damaged
 * file either fails or decodes to some image of the header's size; it never makes the
 * library touch memory outside rgb's rows. */
ZANTRO_API zantro_status zantro_decode(const uint8_t* data, size_t size, uint8_t* rgb,
                                       size_t stride);

/* zantro_decode with options (NULL for the defaults): ZANTRO_ERROR_LIMIT_EXCEEDED, before
 * anything large is allocated, for an image of more than options->max_pixels pixels. detail
 * as for zantro_encode_ex. */
ZANTRO_API zantro_status zantro_decode_ex(const uint8_t* data, size_t size, uint8_t* rgb,
                                          size_t stride, const zantro_options* options,
                                          const char** detail);

/* Receives decoded rows from zantro_decode_rows: count rows from row first on (rows from
 * the top), each width x 3 bytes of red, green, blue, stride bytes apart from rgb. The bytes
 * are valid only during the call. Return 0 to go on; anything else stops the decoding with
 * ZANTRO_ERROR_STOPPED. */
typedef int (*zantro_row_sink)(void* user, const uint8_t* rgb, size_t stride, int32_t first,
                               int32_t count);

/* zantro_decode_ex for a caller that holds no image: the rows go to sink, with user, in bands
 * of about 256 KiB, each row once and in order from the top; an image without pixels never
 * calls it. At level 0 the library holds a band of rows and no more, on any number of threads
 * (two bands when a band is a single row). At levels 1 and 2 it holds the whole image (3
 * bytes per pixel), which goes to the sink once it is complete. A failure may come after some rows have gone to the sink,
 * which are then meaningless. Returns the statuses of zantro_decode_ex (a NULL sink is
 * ZANTRO_ERROR_INVALID_ARGUMENT), or ZANTRO_ERROR_STOPPED when the sink stopped it. */
ZANTRO_API zantro_status zantro_decode_rows(const uint8_t* data, size_t size,
                                            zantro_row_sink sink, void* user,
                                            const zantro_options* options,
                                            const char** detail);

#ifdef __cplusplus
}
#endif

#endif /* ZANTRO_ZANTRO_H */
