/* The library's parallel work run on GLib's threads: a GTK program's own pool serves the
 * decoding, rather than threads the library starts for each call. */
#ifndef ZANTRO_PIXBUF_RUNNER_H
#define ZANTRO_PIXBUF_RUNNER_H

#include <zantro/zantro.h>

/* A zantro_runner (runner_opaque unused): the calling thread takes tasks too, so that a task
 * that itself runs tasks never waits on a worker the pool lacks. */
int pixbufRunTasks(void* runner_opaque, zantro_task_func run, void* task_opaque,
                   int32_t tasks);

#endif
