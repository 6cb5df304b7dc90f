"""Task runners for the worker-death tests, importable by worker processes."""

import os
import signal

from zantro.batch.tasks import run_task


def die_on_crash_files(task):
    if "crash" in os.path.basename(task.source):
        os.kill(os.getpid(), signal.SIGKILL)
    return run_task(task)


def die_while_writing(task):
    # Killed halfway through its output, as the kernel's OOM killer or a user would.
    from zantro._files import AtomicFile

    if "crash" in os.path.basename(task.source):
        output = AtomicFile(task.output)
        output.file.write(b"part of an output")
        output.file.flush()
        os.kill(os.getpid(), signal.SIGKILL)
    return run_task(task)
