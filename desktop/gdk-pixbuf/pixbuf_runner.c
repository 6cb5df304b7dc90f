#include "pixbuf_runner.h"

#include <glib.h>

/* One pass of tasks: whoever takes the next index runs it, the pool's threads and the caller
 * alike. The caller waits only for the tasks taken, never for a pool thread to arrive, so
 * that a pass run from inside a task, with every pool thread busy, still ends; a pool
 * thread that comes late finds nothing left. Each holder keeps a reference, and the last
 * one frees the pass. */
typedef struct Pass {
  zantro_task_func run;
  void* task_opaque;
  gint tasks;
  gint next;     /* the next task to take (atomic) */
  gint finished; /* tasks returned, under the mutex */
  gint holders;  /* the caller and the queued helpers (atomic) */
  GMutex mutex;
  GCond done;
} Pass;

static void releasePass(Pass* pass) {
  if (!g_atomic_int_dec_and_test(&pass->holders)) return;
  g_cond_clear(&pass->done);
  g_mutex_clear(&pass->mutex);
  g_free(pass);
}

static void runTasks(Pass* pass) {
  for (;;) {
    const gint task = g_atomic_int_add(&pass->next, 1);
    if (task >= pass->tasks) return;
    pass->run(pass->task_opaque, task);
    g_mutex_lock(&pass->mutex);
    if (++pass->finished == pass->tasks) g_cond_signal(&pass->done);
    g_mutex_unlock(&pass->mutex);
  }
}

static void helpPass(gpointer data, gpointer unused) {
  (void)unused;
  runTasks(data);
  releasePass(data);
}

/* Unowned threads, one per processor, shared by every load in the process and kept for its
 * life, as a GTK program's own pool would be. */
static GThreadPool* sharedPool(void) {
  static gsize made = 0;
  static GThreadPool* pool = NULL;
  if (g_once_init_enter(&made)) {
    pool = g_thread_pool_new(helpPass, NULL, (gint)g_get_num_processors(), FALSE, NULL);
    g_once_init_leave(&made, 1);
  }
  return pool;
}

int pixbufRunTasks(void* runner_opaque, zantro_task_func run, void* task_opaque,
                   int32_t tasks) {
  (void)runner_opaque;
  GThreadPool* pool = sharedPool();
  if (pool == NULL) return 1; /* the library then runs the tasks on this thread */
  Pass* pass = g_new0(Pass, 1);
  pass->run = run;
  pass->task_opaque = task_opaque;
  pass->tasks = tasks;
  pass->holders = 1;
  g_mutex_init(&pass->mutex);
  g_cond_init(&pass->done);
  for (int32_t k = 1; k < tasks; ++k) {
    g_atomic_int_inc(&pass->holders);
    if (!g_thread_pool_push(pool, pass, NULL)) {
      releasePass(pass);
      break;
    }
  }
  runTasks(pass);
  g_mutex_lock(&pass->mutex);
  while (pass->finished < pass->tasks) g_cond_wait(&pass->done, &pass->mutex);
  g_mutex_unlock(&pass->mutex);
  releasePass(pass);
  return 0;
}
