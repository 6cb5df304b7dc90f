"""A task runner for the worker-death test, importable by worker processes."""

import os
import signal

from zantro.batch.tasks import run_task


def die_on_crash_files(task):
    if "crash" in os.path.basename(task.source):
        os.kill(os.getpid(), signal.SIGKILL)
    return run_task(task)
