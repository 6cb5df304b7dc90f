/* The gdk-pixbuf loader module for Zantro files of both forms: a thin consumer of libzantro's
 * public API. The first bytes tell the image's size, which the caller may lower (a
 * thumbnail); the push decoder then takes the bytes as they arrive, and the pixbuf, made at
 * that size once the header's facts (the ICC profile among them) are in, receives each strip
 * of a framed file as soon as its bytes are complete and checked. A classic file's rows
 * arrive once the file is complete. */
#include <string.h>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <zantro/zantro.h>

#include "pixbuf_rows.h"
#include "pixbuf_runner.h"

typedef struct LoadContext {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  uint8_t head[ZANTRO_HEADER_BYTES]; /* the first bytes, until the size is known */
  size_t head_size;
  int width;                         /* the pixbuf's size, once the head has told it */
  int height;
  zantro_decoder* decoder;           /* made once the size is known */
  GdkPixbuf* pixbuf;                 /* made once the decoder knows the header */
  PixbufRows rows;
  GError* failure;                   /* the first refusal met while rows arrived */
  gboolean failed;                   /* a call has already reported a failure */
} LoadContext;

static void freePixels(guchar* pixels, gpointer unused) {
  (void)unused;
  g_free(pixels);
}

static void setError(GError** error, int code, const char* message) {
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

/* A library status as gdk-pixbuf's error, with the library's own sentence. */
static void setStatusError(GError** error, zantro_status status, const char* detail) {
  int code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
  if (status == ZANTRO_ERROR_NO_MEMORY || status == ZANTRO_ERROR_LIMIT_EXCEEDED) {
    code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
  } else if (status == ZANTRO_ERROR_UNSUPPORTED_VERSION) {
    code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
  }
  g_set_error(error, GDK_PIXBUF_ERROR, code, "Zantro image: %s",
              detail != NULL ? detail : zantro_status_text(status));
}

/* The pixbuf at the size chosen, with the limits checked before its pixels are allocated. */
static GdkPixbuf* makePixbuf(LoadContext* context, const zantro_file_info* info,
                             GError** error) {
  int width = context->width;
  int height = context->height;
  int rowstride = gdk_pixbuf_calculate_rowstride(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (rowstride <= 0 || (gsize)height > G_MAXSIZE / (gsize)rowstride) {
    setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "Zantro image is too large for a pixbuf");
    return NULL;
  }
  guchar* pixels = g_try_malloc((gsize)rowstride * (gsize)height);
  if (pixels == NULL) {
    setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "Not enough memory for the Zantro image");
    return NULL;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, FALSE, 8, width,
                                               height, rowstride, freePixels, NULL);
  if (pixbuf == NULL) {
    g_free(pixels);
    setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "Not enough memory for the Zantro image");
    return NULL;
  }
  if (!pixbufRowsInit(&context->rows, pixbuf, info->width, info->height)) {
    g_object_unref(pixbuf);
    setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
             "Not enough memory for the Zantro image");
    return NULL;
  }
  /* The colour profile as the PNG loader hands it on: base64 in the icc-profile option. */
  if (info->metadata.icc_profile != NULL && info->metadata.icc_profile_size > 0) {
    gchar* icc = g_base64_encode(info->metadata.icc_profile, info->metadata.icc_profile_size);
    gdk_pixbuf_set_option(pixbuf, "icc-profile", icc);
    g_free(icc);
  }
  return pixbuf;
}

/* Makes the pixbuf and tells the caller, once the decoder knows the header. */
static gboolean prepare(LoadContext* context, GError** error) {
  if (context->pixbuf != NULL) return TRUE;
  zantro_file_info info;
  memset(&info, 0, sizeof info);
  info.size = sizeof info;
  zantro_status status = zantro_decoder_file_info(context->decoder, &info);
  if (status == ZANTRO_ERROR_NEED_INPUT) return TRUE;
  if (status != ZANTRO_OK) {
    setStatusError(error, status, NULL);
    return FALSE;
  }
  context->pixbuf = makePixbuf(context, &info, error);
  if (context->pixbuf == NULL) return FALSE;
  if (context->prepared_func != NULL) {
    context->prepared_func(context->pixbuf, NULL, context->user_data);
  }
  return TRUE;
}

static int receiveRows(void* user, const uint8_t* rgb, size_t stride, int32_t first,
                       int32_t count) {
  LoadContext* context = user;
  if (!prepare(context, &context->failure)) return 1;
  if (context->pixbuf == NULL) {
    setError(&context->failure, GDK_PIXBUF_ERROR_FAILED, "Zantro image: rows before header");
    return 1;
  }
  int32_t start = context->rows.done_rows;
  int32_t done = pixbufRowsAdd(&context->rows, rgb, stride, first, count);
  if (done > 0 && context->updated_func != NULL) {
    context->updated_func(context->pixbuf, 0, start, gdk_pixbuf_get_width(context->pixbuf),
                          done, context->user_data);
  }
  return 0;
}

/* The failure after a call that returned status: the sink's own refusal comes first. */
static gboolean fail(LoadContext* context, zantro_status status, const char* detail,
                     GError** error) {
  if (context->failure != NULL) {
    g_propagate_error(error, context->failure);
    context->failure = NULL;
  } else {
    setStatusError(error, status, detail);
  }
  return FALSE;
}

static gpointer beginLoad(GdkPixbufModuleSizeFunc size_func,
                          GdkPixbufModulePreparedFunc prepared_func,
                          GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data,
                          GError** error) {
  (void)error;
  LoadContext* context = g_new0(LoadContext, 1);
  context->size_func = size_func;
  context->prepared_func = prepared_func;
  context->updated_func = updated_func;
  context->user_data = user_data;
  return context;
}

/* Reads the size from the head, lets the caller choose the pixbuf's, and makes the decoder,
 * handing it the head. A thumbnail is decoded on one thread, strip by strip as each
 * completes, so that no more than one strip is held beside it; a full-size image on every
 * core, which holds complete strips until there is one per thread and decodes them at once. */
static gboolean startDecoder(LoadContext* context, GError** error) {
  zantro_info header;
  zantro_status status = zantro_read_header(context->head, context->head_size, &header);
  if (status != ZANTRO_OK) {
    setStatusError(error, status, NULL);
    return FALSE;
  }
  if (header.width <= 0 || header.height <= 0) {
    setError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Zantro image has no pixels");
    return FALSE;
  }
  int width = header.width;
  int height = header.height;
  if (context->size_func != NULL) {
    context->size_func(&width, &height, context->user_data);
    if (width <= 0 || height <= 0) {
      setError(error, GDK_PIXBUF_ERROR_FAILED, "Zantro image: loading was cancelled");
      return FALSE;
    }
  }
  /* Only ever smaller: a caller that asks for more is scaled up by gdk-pixbuf itself. */
  context->width = MIN(width, header.width);
  context->height = MIN(height, header.height);
  zantro_options options;
  zantro_options_init(&options);
  gboolean full_size = context->width == header.width && context->height == header.height;
  options.threads = full_size ? (int32_t)g_get_num_processors() : 1;
  /* A full-size image's strips decode on GLib's shared pool, not on threads of the library's. */
  if (full_size) options.runner = pixbufRunTasks;
  status = zantro_decoder_create(&options, receiveRows, context, &context->decoder);
  if (status != ZANTRO_OK) {
    setStatusError(error, status, NULL);
    return FALSE;
  }
  const char* detail = NULL;
  status = zantro_decoder_push(context->decoder, context->head, context->head_size, &detail);
  if (status != ZANTRO_OK) return fail(context, status, detail, error);
  return prepare(context, error);
}

static gboolean pushBytes(LoadContext* context, const guchar* bytes, guint size,
                          GError** error) {
  if (context->decoder == NULL) {
    size_t take = MIN((size_t)size, sizeof context->head - context->head_size);
    memcpy(context->head + context->head_size, bytes, take);
    context->head_size += take;
    bytes += take;
    size -= (guint)take;
    if (context->head_size < sizeof context->head) return TRUE;
    if (!startDecoder(context, error)) return FALSE;
  }
  const char* detail = NULL;
  zantro_status status = zantro_decoder_push(context->decoder, bytes, size, &detail);
  if (status != ZANTRO_OK) return fail(context, status, detail, error);
  return prepare(context, error);
}

static gboolean loadIncrement(gpointer data, const guchar* bytes, guint size, GError** error) {
  LoadContext* context = data;
  if (context->failed) {
    setError(error, GDK_PIXBUF_ERROR_FAILED, "Zantro image: loading has already failed");
    return FALSE;
  }
  context->failed = !pushBytes(context, bytes, size, error);
  return !context->failed;
}

static gboolean stopLoad(gpointer data, GError** error) {
  LoadContext* context = data;
  /* After a failure, only the release; before the head is complete, a file shorter than it: a
   * small classic file, or a cut one. */
  gboolean ok = !context->failed && (context->decoder != NULL || startDecoder(context, error));
  if (context->failed) {
    setError(error, GDK_PIXBUF_ERROR_FAILED, "Zantro image: loading has already failed");
  } else if (ok) {
    const char* detail = NULL;
    zantro_status status = zantro_decoder_finish(context->decoder, &detail);
    ok = status == ZANTRO_OK ? prepare(context, error) : fail(context, status, detail, error);
  }
  if (ok && (context->pixbuf == NULL ||
             context->rows.done_rows < gdk_pixbuf_get_height(context->pixbuf))) {
    setError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Zantro image is truncated");
    ok = FALSE;
  }
  if (context->failure != NULL) g_clear_error(&context->failure);
  zantro_decoder_free(context->decoder);
  pixbufRowsRelease(&context->rows);
  if (context->pixbuf != NULL) g_object_unref(context->pixbuf);
  g_free(context);
  return ok;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->begin_load = beginLoad;
  module->stop_load = stopLoad;
  module->load_increment = loadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  /* A framed file's signature; a classic file has none and is known by its name's MIME type. */
  static GdkPixbufModulePattern signature[] = {
      {"\x89ZAN\r\n\x1a\n", NULL, 100},
      {NULL, NULL, 0},
  };
  static gchar* mime_types[] = {"image/x-zantro", NULL};
  static gchar* extensions[] = {"zan", NULL};
  info->name = "zantro";
  info->signature = signature;
  info->description = "Zantro lossless image";
  info->mime_types = mime_types;
  info->extensions = extensions;
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = "MIT";
}
