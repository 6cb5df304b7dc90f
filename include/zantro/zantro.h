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
 * - Ownership: zantro_encode allocates its output; free it with zantro_free (which hands a
 *   block of the host's allocator, options.alloc, back to options.free). Every other buffer
 *   stays the caller's, and the library keeps no pointer to any of them after a call, except
 *   an open file (zantro_file_open), which points into its data until it is freed.
 * - Every function returns a status and never prints, exits or aborts, whatever the input.
 *   Nothing is read or written outside the buffers described by the arguments, even when
 *   their bytes change during the call (pixels that change while zantro_encode reads them
 *   give a file of some other image). On failure nothing stays allocated; a decode that
 *   fails may have written part of the pixels.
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

/* A framed file's strips when the writer is not told a height (options.strip_rows 0): about
 * this many pixels each (5 x 2^18, 1.25 x 2^20), spread evenly over the height; at most
 * ZANTRO_DEFAULT_STRIPS of them unless that would make a strip larger than 2^22 pixels; and
 * at least ZANTRO_DEFAULT_MIN_STRIP_ROWS rows each (within the image's height). */
#define ZANTRO_DEFAULT_STRIP_PIXELS 1310720
#define ZANTRO_DEFAULT_STRIPS 24
#define ZANTRO_DEFAULT_MIN_STRIP_ROWS 128

/* The two forms of a compressed file (docs/format.md). The classic file is what Zantro writes
 * by default. The framed file holds the image in strips of rows, each a classic file of its
 * rows, with a signature, a version, checksums, an index for reading any strip alone, and
 * optional metadata. Every decoding function reads both forms. */
#define ZANTRO_FORM_CLASSIC 0
#define ZANTRO_FORM_FRAMED 1

/* How a framed file's strips are coded. Classic strips are classic files of their rows (a
 * framed file of version 1.0). Dense strips (level 0 only; a framed file of version 2.0)
 * predict every sample from its neighbours and the pixel's earlier colours and code it in
 * context, or (strips of few colours) as palette indices: files about a tenth smaller
 * than level 0's on photographs and less than half their size on graphics, several times
 * slower to code.
 * Every decoding function reads both. */
#define ZANTRO_CODING_CLASSIC 0
#define ZANTRO_CODING_DENSE 1

/* The most bytes of each metadata item a framed file holds. */
#define ZANTRO_MAX_METADATA_BYTES 16777216

/* Metadata that a framed file carries beside the pixels, each item as opaque bytes: an ICC
 * colour profile, Exif data and an XMP packet. A NULL pointer or a size of 0 means none, both
 * ways: an empty item is never written, and a file's empty item is read as NULL with size 0. */
typedef struct zantro_metadata {
  const uint8_t* icc_profile;
  size_t icc_profile_size;
  const uint8_t* exif;
  size_t exif_size;
  const uint8_t* xmp;
  size_t xmp_size;
} zantro_metadata;

/* The bytes zantro_read_header needs to tell whether data begins a compressed file of either
 * form: a classic file's header takes 9, a framed file's signature, version and header
 * chunk 46. */
#define ZANTRO_HEADER_BYTES 46

typedef enum zantro_status {
  ZANTRO_OK = 0,
  ZANTRO_ERROR_INVALID_ARGUMENT,  /* a NULL pointer, a negative size or a bad option */
  ZANTRO_ERROR_UNSUPPORTED_LEVEL, /* a level outside 0..2 */
  ZANTRO_ERROR_UNSUPPORTED_SIZE,  /* dimensions outside the format's limits */
  ZANTRO_ERROR_DAMAGED,           /* damaged, truncated, or not a compressed file */
  ZANTRO_ERROR_NO_MEMORY,         /* an allocation failed */
  ZANTRO_ERROR_BUFFER_TOO_SMALL,  /* stride below width x 3, or (zantro_encode_into) an
                                     output buffer too small for the file */
  ZANTRO_ERROR_LIMIT_EXCEEDED,    /* the image has more pixels than the caller allows */
  ZANTRO_ERROR_CODER,             /* the entropy coder refused its input (see detail) */
  ZANTRO_ERROR_STOPPED,           /* the caller's row sink, byte sink or progress callback
                                     stopped the call */
  ZANTRO_ERROR_CHECKSUM,          /* a framed file's checksum does not match (see detail) */
  ZANTRO_ERROR_UNSUPPORTED_VERSION, /* a framed file of a newer major version */
  ZANTRO_ERROR_NEED_INPUT         /* a push decoder has not yet been given the bytes that hold
                                     what was asked (such as the header) */
} zantro_status;

/* Which statuses mean that the compressed data is at fault: ZANTRO_ERROR_DAMAGED, and
 * ZANTRO_ERROR_CODER from a decoding call whose detail is "invalid number of data symbols":
 * a record whose alphabet field is damaged (outside 2..2048) makes the entropy coder refuse
 * it. That refusal stays apart from ZANTRO_ERROR_DAMAGED because the zantro command reports
 * the coder's refusals in the coder's own words and all other damage in its own. Treat both
 * as bad data. ZANTRO_ERROR_CODER with any other detail (such as "code buffer overflow") is a
 * failure of the coder itself, on either side, not of the input; the coder's own failed
 * allocations are ZANTRO_ERROR_NO_MEMORY, as every other allocation's, with the coder's own
 * words as their detail (such as "cannot assign model memory").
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

/* Told of a long call's progress: rows_done of the image's rows_total rows are done (coded,
 * or decoded and checked), never fewer than the call before. Return 0 to go on; anything else
 * stops the call, which then returns ZANTRO_ERROR_STOPPED. See options.progress. */
typedef int (*zantro_progress)(void* user, int32_t rows_done, int32_t rows_total);

/* The host's allocator: size bytes aligned for any object (as malloc aligns them), or NULL
 * when there is no memory; and its release of such a block, never called with NULL. */
typedef void* (*zantro_alloc_func)(void* opaque, size_t size);
typedef void (*zantro_free_func)(void* opaque, void* block);

/* One of the library's parallel tasks: run(task_opaque, task) for task 0 .. tasks - 1. */
typedef void (*zantro_task_func)(void* task_opaque, int32_t task);
/* The host's runner: runs run(task_opaque, task) for every task in 0 .. tasks - 1, in any
 * order, at once or one after another, on any threads (the calling one included), and
 * returns once all have returned: 0. Nonzero, before it has run any, leaves the tasks to
 * the library, which then runs them on the calling thread. A task may itself call the runner
 * (a framed file's strip runs its records so): a runner whose calling thread takes tasks
 * itself never waits on a worker it lacks. See options.runner. */
typedef int (*zantro_runner)(void* runner_opaque, zantro_task_func run, void* task_opaque,
                             int32_t tasks);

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
                          library's guide, docs/api.md. A framed file
                          codes and decodes its strips on up to this many threads at once
                          (at most 16), and gives a strip the threads left over when there
                          are fewer strips than threads; its bytes and statuses too are
                          those of one thread. */
  int32_t form;        /* encoding: ZANTRO_FORM_CLASSIC (the default) or ZANTRO_FORM_FRAMED */
  int32_t strip_rows;  /* framed encoding: rows per strip. 0 (the default) takes the default
                          strips (ZANTRO_DEFAULT_STRIP_PIXELS); a value above what the
                          format allows (a strip of at most 2^26 pixels, and at most the
                          image's height) is lowered to it. Never chosen from threads, so
                          that every thread count writes the same bytes. */
  const zantro_metadata* metadata; /* framed encoding: metadata to store, or NULL; each item
                          at most ZANTRO_MAX_METADATA_BYTES. A classic file holds none: asking
                          for it there is ZANTRO_ERROR_INVALID_ARGUMENT (items of size 0 ask
                          for nothing). */
  int32_t strip_coding; /* framed encoding: ZANTRO_CODING_CLASSIC (the default) or
                          ZANTRO_CODING_DENSE. Dense strips need a framed file at level 0:
                          asking for them with a classic form or another level is
                          ZANTRO_ERROR_INVALID_ARGUMENT. */
  zantro_progress progress; /* or NULL: told of the rows done, at least once per strip of
                          a framed file or per band of about 1 MiB of pixels (a classic file
                          decoded at levels 1 and 2: at the end of its last pass alone), and
                          once when every row is done; by encoding, decoding (not of a row
                          range nor by the push decoder) and the streaming encoder; called
                          from one of the call's threads at a time. Nonzero stops the call
                          with ZANTRO_ERROR_STOPPED: nothing stays allocated, an encode's output
                          is NULL (zantro_encode_into's buffer holds meaningless bytes within
                          its capacity), a decode's pixels are
                          partly written, and a streaming encoder keeps the failure. */
  void* progress_user;
  zantro_alloc_func alloc; /* with free, or both NULL (malloc and free): every block the call
                          allocates, the output of zantro_encode_ex included (which
                          zantro_free then hands back to free); only the threads' own state
                          comes from the system. A streaming encoder and a push decoder keep the
                          allocator of their create call. */
  zantro_free_func free;
  void* alloc_opaque;
  zantro_runner runner; /* or NULL: the library's own threads. With a runner the call starts
                          no thread: each parallel pass (at most threads tasks) goes to it;
                          the rows of a classic file are then decoded on the calling thread,
                          since their tasks must run at once. */
  void* runner_opaque;
} zantro_options;

#define ZANTRO_OPTIONS_INIT                                                                    \
  {sizeof(zantro_options), 0, 1, ZANTRO_FORM_CLASSIC, 0, NULL, ZANTRO_CODING_CLASSIC, NULL,  \
   NULL, NULL, NULL, NULL, NULL, NULL}

/* Sets *options to the defaults. A call compiled against this header goes to
 * zantro_options_init_size with the caller's sizeof(zantro_options), so that a library newer
 * than the caller's header never writes past the caller's struct; the function itself (for
 * programs built before the macro) sets only the fields of the first release, up to metadata,
 * and a size that says so. */
ZANTRO_API void zantro_options_init(zantro_options* options);
/* Sets the fields within the first size bytes of *options to the defaults and options->size to
 * size (at least sizeof(size_t), at most this library's sizeof(zantro_options); outside that,
 * nothing is written). */
ZANTRO_API void zantro_options_init_size(zantro_options* options, size_t size);
#define zantro_options_init(options) zantro_options_init_size((options), sizeof(zantro_options))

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
 * Of a framed file, also its version, index and trailer with their checksums
 * (ZANTRO_ERROR_UNSUPPORTED_VERSION, ZANTRO_ERROR_CHECKSUM).
 * On ZANTRO_OK *info holds the image's width, height and level; decode it into height rows
 * of at least width x 3 bytes each. Returns ZANTRO_ERROR_INVALID_ARGUMENT (NULL data with a
 * nonzero size, NULL info) or ZANTRO_ERROR_DAMAGED. */
ZANTRO_API zantro_status zantro_read_info(const uint8_t* data, size_t size, zantro_info* info);

/* Reads only the header at the start of data[0, size), for a caller that holds just the first
 * bytes of a file, such as a format detector: ZANTRO_OK, with *info as zantro_read_info gives
 * it, when the bytes begin a file this library reads (ZANTRO_HEADER_BYTES suffice); unlike
 * zantro_read_info it does not check that the records follow. Returns
 * ZANTRO_ERROR_INVALID_ARGUMENT (NULL info, NULL data with a nonzero size) or
 * ZANTRO_ERROR_DAMAGED (too few bytes, or not a header); of a framed file also
 * ZANTRO_ERROR_CHECKSUM and ZANTRO_ERROR_UNSUPPORTED_VERSION. */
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
 * calls it. Of a classic file: at level 0 the library holds a band of rows and no more, on
 * any number of threads (two bands when a band is a single row); at levels 1 and 2 it holds
 * the whole image (3 bytes per pixel), which goes to the sink once it is complete. Of a framed
 * file it holds one strip of rows per thread, and each strip goes to the sink once it is
 * decoded and checked. A failure may come after some rows have gone to the sink,
 * which are then meaningless. Returns the statuses of zantro_decode_ex (a NULL sink is
 * ZANTRO_ERROR_INVALID_ARGUMENT), or ZANTRO_ERROR_STOPPED when the sink stopped it. */
ZANTRO_API zantro_status zantro_decode_rows(const uint8_t* data, size_t size,
                                            zantro_row_sink sink, void* user,
                                            const zantro_options* options,
                                            const char** detail);

/* Details: where a function takes a detail, a framed file's failure names its place, such as
 * "Strip 3 (rows 768 to 1023): The strip's pixels do not match its checksum.". Such a
 * sentence lives in storage of the calling thread and stays valid until that thread's next
 * call into the library. */

/* What zantro_read_file_info tells of a compressed file of either form. */
typedef struct zantro_file_info {
  size_t size;            /* sizeof(zantro_file_info) as the caller compiled it: set it first */
  int32_t width;
  int32_t height;
  int32_t level;
  int32_t form;           /* ZANTRO_FORM_CLASSIC or ZANTRO_FORM_FRAMED */
  int32_t version_major;  /* framed: the file's version; 0 for a classic file */
  int32_t version_minor;
  int32_t strip_rows;     /* framed: rows per strip (the last strip may have fewer); 0 for a
                             classic file */
  int32_t strips;         /* framed: the number of strips; 0 for a classic file */
  zantro_metadata metadata; /* framed: pointers into data, valid as long as data is; a
                             classic file has none */
  int32_t strip_coding;   /* ZANTRO_CODING_DENSE when the strips are dense, else (classic
                             files, framed files of classic strips) ZANTRO_CODING_CLASSIC */
} zantro_file_info;

/* zantro_read_info_ex with more to tell, for both forms. Of a framed file it checks the header,
 * the index, the trailer and the metadata with their checksums (ZANTRO_ERROR_CHECKSUM on a
 * mismatch); ZANTRO_ERROR_UNSUPPORTED_VERSION for a newer major version. info->size must lie
 * between offsetof(zantro_file_info, form) and sizeof(zantro_file_info); fields past it are
 * left alone. detail as for zantro_encode_ex. */
ZANTRO_API zantro_status zantro_read_file_info(const uint8_t* data, size_t size,
                                               const zantro_options* options,
                                               zantro_file_info* info, const char** detail);

/* A compressed file opened once, for a caller that reads its facts and then decodes it: the
 * header, index, trailer and metadata are read and checked once, at zantro_file_open, and the
 * decoding starts from what was read. data must stay valid and unchanged while the file is
 * open; the file keeps pointers into it. An open file may be decoded from several threads at
 * once. */
typedef struct zantro_file zantro_file;

/* Opens data[0, size): ZANTRO_OK with *file (the caller's to free with zantro_file_free) and
 * *info as zantro_read_file_info gives them under options (NULL for the defaults; max_pixels
 * applies). On ZANTRO_ERROR_LIMIT_EXCEEDED *info holds the width, height, level and form of
 * the image refused, so that the caller can name it. On any failure *file is NULL. Statuses
 * as for zantro_read_file_info, and ZANTRO_ERROR_NO_MEMORY; detail as for zantro_encode_ex. */
ZANTRO_API zantro_status zantro_file_open(const uint8_t* data, size_t size,
                                          const zantro_options* options, zantro_file_info* info,
                                          zantro_file** file, const char** detail);

/* zantro_decode_ex of an open file: its options (NULL for the defaults) give the threads; the
 * limit was applied when it was opened. */
ZANTRO_API zantro_status zantro_file_decode(const zantro_file* file, uint8_t* rgb, size_t stride,
                                            const zantro_options* options,
                                            const char** detail);

/* zantro_decode_rows of an open file, with options as for zantro_file_decode. */
ZANTRO_API zantro_status zantro_file_decode_rows(const zantro_file* file, zantro_row_sink sink,
                                                 void* user, const zantro_options* options,
                                                 const char** detail);

/* Releases an open file; NULL is allowed. */
ZANTRO_API void zantro_file_free(zantro_file* file);

/* Decodes rows first_row .. first_row + row_count - 1 of the compressed file into rgb, row
 * first_row at rgb, stride bytes apart. Of a framed file only the strips that cover the rows
 * are decoded, each checked, and every chunk's length and type is read (not its data), so that
 * a range is refused wherever the file's structure would refuse a whole decode; a classic file
 * is decoded from the top, holding what zantro_decode_rows holds. The range must lie within
 * the image (0 <= first_row, 0 <= row_count, first_row + row_count <= height):
 * ZANTRO_ERROR_INVALID_ARGUMENT otherwise, with a detail that names the rows. An empty range
 * (row_count 0, first_row 0 .. height) decodes nothing and may pass a NULL rgb; the file is
 * checked as for any range. Statuses as for zantro_decode_ex. */
ZANTRO_API zantro_status zantro_decode_row_range(const uint8_t* data, size_t size,
                                                 int32_t first_row, int32_t row_count,
                                                 uint8_t* rgb, size_t stride,
                                                 const zantro_options* options,
                                                 const char** detail);

/* ---- Hosts: caller buffers (the options' progress, allocator and runner are above) ---- */

/* The most bytes that zantro_encode_ex (and zantro_encode_into, zantro_encoder_create) can
 * write for an image of width x height at level with options (NULL for the defaults): its form,
 * strip rows and metadata count. Whatever the pixels, the file is no longer. About 1.9 bytes per
 * sample (noise takes just over 1), so 5.7 bytes per pixel at level 0 and 9.4 at levels 1 and 2
 * (the low bits' two records); dense strips, 12 bytes per pixel (noise takes about 3). 0 for
 * arguments zantro_encode_ex refuses (a level, size or
 * option), and for a bound that a size_t cannot hold. */
ZANTRO_API size_t zantro_encode_bound(int32_t width, int32_t height, int level,
                                      const zantro_options* options);

/* zantro_encode_ex into the caller's buffer out of capacity bytes: on ZANTRO_OK the file is
 * out[0, *written). ZANTRO_ERROR_BUFFER_TOO_SMALL when the file does not fit (never for a
 * capacity of zantro_encode_bound's): nothing is written at or past out + capacity, the
 * bytes before it are then meaningless and *written is 0, as on every failure. The library
 * allocates no block for the output, so that a host (a binding's own buffer, a mapped file)
 * takes the file where it will stay. out may be NULL only with a capacity of 0. Statuses as
 * for zantro_encode_ex. */
ZANTRO_API zantro_status zantro_encode_into(const uint8_t* rgb, size_t stride, int32_t width,
                                            int32_t height, int level,
                                            const zantro_options* options, uint8_t* out,
                                            size_t capacity, size_t* written,
                                            const char** detail);

/* Receives the bytes of a file as a zantro_encoder writes it, in order; valid only during the
 * call. Return 0 to go on; anything else stops the encoder with ZANTRO_ERROR_STOPPED. */
typedef int (*zantro_byte_sink)(void* user, const uint8_t* bytes, size_t size);

/* A framed file written while its rows arrive, a band at a time: the rows of a strip are held
 * until the strip is complete (one strip per thread when threads code them together), and
 * each strip's bytes go to the sink once it is coded. It always writes a framed file: a
 * classic file cannot be written before the whole image is known. The file's bytes are those
 * zantro_encode_ex writes with form ZANTRO_FORM_FRAMED for the same options. */
typedef struct zantro_encoder zantro_encoder;

/* Starts an encoder for an image of width x height at level, with options (NULL for the
 * defaults; form is ignored, so metadata is taken whatever it says; strip_rows, threads and
 * metadata apply), and writes the file's
 * header and metadata to sink. On ZANTRO_OK *encoder is the caller's to free with
 * zantro_encoder_free; otherwise it is NULL. Statuses as for zantro_encode_ex, and
 * ZANTRO_ERROR_STOPPED. */
ZANTRO_API zantro_status zantro_encoder_create(int32_t width, int32_t height, int level,
                                               const zantro_options* options,
                                               zantro_byte_sink sink, void* user,
                                               zantro_encoder** encoder, const char** detail);

/* Gives the encoder the next rows rows of the image, stride bytes apart from rgb (rgb may be
 * NULL when the image has no columns). More rows than the image has left is
 * ZANTRO_ERROR_INVALID_ARGUMENT. Once a call has failed, for its arguments too, every later
 * call but zantro_encoder_free returns its status and writes nothing more. */
ZANTRO_API zantro_status zantro_encoder_write_rows(zantro_encoder* encoder, const uint8_t* rgb,
                                                   size_t stride, int32_t rows,
                                                   const char** detail);

/* Codes what is held and writes the index and the trailer. ZANTRO_ERROR_INVALID_ARGUMENT when
 * fewer rows than the image's height were given (which, like any failure, sticks), and for any
 * call after a finish that succeeded: the file is complete. */
ZANTRO_API zantro_status zantro_encoder_finish(zantro_encoder* encoder, const char** detail);

/* Releases an encoder; NULL is allowed. */
ZANTRO_API void zantro_encoder_free(zantro_encoder* encoder);

/* Identification and the push decoder: a file whose bytes arrive in pieces, from a network or
 * a pipe, is told apart and decoded as they come, without ever being held whole where it need
 * not be. */

#define ZANTRO_FORM_NONE (-1)    /* zantro_identify: not a Zantro file */
#define ZANTRO_FORM_UNKNOWN (-2) /* zantro_identify: more bytes are needed to decide */

/* Says from the first bytes of a file, data[0, size), whether it is a Zantro file and of which
 * form: ZANTRO_FORM_FRAMED, ZANTRO_FORM_CLASSIC, ZANTRO_FORM_NONE, or ZANTRO_FORM_UNKNOWN when
 * the bytes given do not decide, with *needed (when needed is not NULL) the total number of
 * bytes from the start of the file that will; *needed is 0 once the answer is decided. It
 * decides from the fewest bytes: most foreign files from their first byte, a framed file from
 * its 8-byte signature. A classic file has no signature: it is ZANTRO_FORM_CLASSIC when its
 * 9-byte header is sound and its first record's length and coded-sequence header (25 bytes in
 * all) agree with it, a plausibility check that random bytes pass with a probability far below
 * 10^-20 (docs/api.md). Every file Zantro writes is identified; a file identified may still be
 * damaged. data may be NULL when size is 0. Reads nothing past data[size - 1]. */
ZANTRO_API int zantro_identify(const uint8_t* data, size_t size, size_t* needed);

/* A decoder fed the bytes of one compressed file, of either form, in pieces cut anywhere (one
 * byte at a time included). Rows go to the sink, as for zantro_decode_rows, and are the same
 * rows; the statuses are those of zantro_decode_rows for a sound or truncated file.
 * - A framed file's strips are decoded, each checked, as their bytes complete: the decoder
 *   holds at most one strip's compressed bytes and one strip of rows per thread beyond the
 *   piece being pushed: with options.threads above 1, complete strips are held until there
 *   is one per thread (at most 16) or the last has arrived, and then decode at once. A strip
 *   that lies whole in one piece is read where it lies. Its index and trailer, which come after
 *   the strips, are checked against the strips seen. A damaged framed file fails at its first
 *   fault in file order; zantro_decode_rows, which reads the index first, may name another.
 * - A classic file, whose planes follow each other, is held whole: it is decoded at once,
 *   holding what zantro_decode_rows holds besides, as soon as its last record has arrived,
 *   or at zantro_decoder_finish.
 * Rows reach the sink only during zantro_decoder_push and zantro_decoder_finish, on the
 * caller's thread; the sink may call zantro_decoder_file_info, whose facts are known before
 * any row. A decoder is one file's: call it from one thread at a time. */
typedef struct zantro_decoder zantro_decoder;

/* Starts a decoder whose rows go to sink, with user. options (NULL for the defaults) as for
 * decoding: max_pixels refuses a larger image right after its header has arrived, before
 * anything large is allocated; threads as for zantro_decode_rows. On ZANTRO_OK *decoder is the
 * caller's to free with zantro_decoder_free; otherwise it is NULL. Returns
 * ZANTRO_ERROR_INVALID_ARGUMENT (NULL decoder or sink, bad options) or ZANTRO_ERROR_NO_MEMORY. */
ZANTRO_API zantro_status zantro_decoder_create(const zantro_options* options,
                                               zantro_row_sink sink, void* user,
                                               zantro_decoder** decoder);

/* Gives the decoder the next size bytes of the file (bytes may be NULL when size is 0), and
 * decodes what they complete. The decoder keeps no pointer to bytes after the call. Returns
 * ZANTRO_OK, or the failure as zantro_decode_rows would return it (ZANTRO_ERROR_LIMIT_EXCEEDED,
 * ZANTRO_ERROR_DAMAGED, ZANTRO_ERROR_CHECKSUM, ZANTRO_ERROR_STOPPED, ...), with detail as for
 * zantro_decode_rows. A failure sticks: every later push, and finish, return it. Bytes after
 * the end of a classic file are ignored; after the end of a framed file they are damage. */
ZANTRO_API zantro_status zantro_decoder_push(zantro_decoder* decoder, const uint8_t* bytes,
                                             size_t size, const char** detail);

/* ZANTRO_OK with *info (its size field set by the caller first, as for zantro_read_file_info)
 * once the header's facts have arrived: of a framed file its header and metadata chunks (known
 * when the first strip begins), of a classic file its header and the least bytes its planes
 * need; ZANTRO_ERROR_NEED_INPUT before; the decoder's failure after one. Metadata pointers are
 * the decoder's and stay valid until zantro_decoder_free. ZANTRO_ERROR_INVALID_ARGUMENT for a
 * NULL decoder or info, or an info->size out of range. */
ZANTRO_API zantro_status zantro_decoder_file_info(const zantro_decoder* decoder,
                                                  zantro_file_info* info);

/* The end of the file: decodes what is held (a classic file) and returns the final status:
 * ZANTRO_OK once every row has gone to the sink and every check has passed,
 * ZANTRO_ERROR_DAMAGED when bytes are missing, or the decoder's failure. After a finish that
 * succeeded, push and finish return ZANTRO_ERROR_INVALID_ARGUMENT: the file is complete. */
ZANTRO_API zantro_status zantro_decoder_finish(zantro_decoder* decoder, const char** detail);

/* Releases a decoder, finished or not; NULL is allowed. */
ZANTRO_API void zantro_decoder_free(zantro_decoder* decoder);

#ifdef __cplusplus
}
#endif

#endif /* ZANTRO_ZANTRO_H */
