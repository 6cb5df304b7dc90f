/* The gdk-pixbuf loader module for Zantro files of both forms: a thin consumer of libzantro's
 * public API. Bytes are handed to the push decoder as they arrive; once its header is in, the
 * pixbuf is made at the size the caller asks for (never larger than the image), and each
 * strip of a framed file lands in it as soon as its bytes are complete and checked. A classic
 * file's rows arrive once the file is complete. */
#include <string.h>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <zantro/zantro.h>

#include "pixbuf_rows.h"

typedef struct LoadContext {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  zantro_decoder* decoder;
  GdkPixbuf* pixbuf;  /* NULL until the header has been read */
  PixbufRows rows;
  GError* failure;    /* the first refusal met while rows arrived */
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

/* The pixbuf for an image of width x height at the size the caller asks for, with the
 * limits checked before its pixels are allocated. */
static GdkPixbuf* makePixbuf(LoadContext* context, const zantro_file_info* info,
                             GError** error) {
  int width = info->width;
  int height = info->height;
  if (width <= 0 || height <= 0) {
    setError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "Zantro image has no pixels");
    return NULL;
  }
  if (context->size_func != NULL) {
    context->size_func(&width, &height, context->user_data);
    if (width <= 0 || height <= 0) {
      setError(error, GDK_PIXBUF_ERROR_FAILED, "Zantro image: loading was cancelled");
      return NULL;
    }
  }
  /* Only ever smaller: a caller that asks for more is scaled up by gdk-pixbuf itself. */
  if (width > info->width) width = info->width;
  if (height > info->height) height = info->height;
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
                                               height, rowstride,
                                               freePixels, NULL);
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
  LoadContext* context = g_new0(LoadContext, 1);
  context->size_func = size_func;
  context->prepared_func = prepared_func;
  context->updated_func = updated_func;
  context->user_data = user_data;
  zantro_options options;
  zantro_options_init(&options);
  options.threads = (int32_t)g_get_num_processors();
  zantro_status status = zantro_decoder_create(&options, receiveRows, context,
                                               &context->decoder);
  if (status != ZANTRO_OK) {
    setStatusError(error, status, NULL);
    g_free(context);
    return NULL;
  }
  return context;
}

/* Until the size is known, and for a thumbnail after it, bytes go to the decoder in slices of
 * at most this many: strips then decode one at a time as their bytes complete, so that no
 * more than one is held beside the thumbnail, however large the caller's pieces. A full-size
 * image takes the pieces whole, and their complete strips decode on several threads. */
#define SLICE_BYTES 65536

static gboolean loadIncrement(gpointer data, const guchar* bytes, guint size, GError** error) {
  LoadContext* context = data;
  guint done = 0;
  do {
    gboolean sliced = context->pixbuf == NULL || context->rows.sums != NULL;
    guint piece = size - done;
    if (sliced && piece > SLICE_BYTES) piece = SLICE_BYTES;
    const char* detail = NULL;
    zantro_status status = zantro_decoder_push(context->decoder, bytes + done, piece, &detail);
    if (status != ZANTRO_OK) return fail(context, status, detail, error);
    if (!prepare(context, error)) return FALSE;
    done += piece;
  } while (done < size);
  return TRUE;
}

static gboolean stopLoad(gpointer data, GError** error) {
  LoadContext* context = data;
  const char* detail = NULL;
  zantro_status status = zantro_decoder_finish(context->decoder, &detail);
  gboolean ok = status == ZANTRO_OK ? prepare(context, error)
                                    : fail(context, status, detail, error);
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
