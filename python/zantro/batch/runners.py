"""Where the batch command's tasks run: in this process, in local worker processes, or on a
dask.distributed cluster. Each runner yields every task's Result as it completes; a task
that a worker could not finish (the process died, the cluster lost it) yields a failure."""

import os

from . import stopping
from .tasks import FAILED, Result, remove_leftovers, run_task
from .local_pool import run_pool


def _lost(task, error):
    return Result(task.source, task.output, FAILED, f"the worker failed: {error!r}")


# Time per file byte against an uncompressed file's, measured on photographs: a compressed
# file holds more pixels per byte, and decoding it costs more besides.
_WORK_PER_BYTE = {".png": 8, ".jpg": 25, ".jpeg": 25, ".webp": 25}


def _most_work_first(tasks):
    # The longest images start first, so that no worker starts one while the others finish.
    def work(task):
        try:
            size = os.stat(task.source).st_size
        except OSError:
            return 0
        return size * _WORK_PER_BYTE.get(os.path.splitext(task.source)[1].lower(), 1)

    return sorted(tasks, key=work, reverse=True)


def run_here(tasks):
    """In this process, one image after the other. Under stopping.raising(), a stop signal
    abandons the image being coded; one whose output is in place is still reported."""
    for task in tasks:
        try:
            result = run_task(task)
        except stopping.Stopped:
            # Stopped between creating a temporary file and entering its context.
            remove_leftovers(task, os.getpid())
            raise
        stopping.hold()
        yield result
        stopping.release()


def run_local(tasks, workers, function=run_task):
    """On `workers` processes of this machine, each coding one image at a time (function
    is the task runner; tests replace it)."""
    yield from run_pool(_most_work_first(tasks), workers, function, remove_leftovers)


def connect(address):
    """A client of the dask.distributed scheduler at address (tcp://host:8786); OSError
    when it cannot be reached within dask's connect timeout (the configuration's
    distributed.comm.timeouts.connect, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT)."""
    from distributed import Client  # only this runner needs dask

    try:
        return Client(address)
    except OSError as error:
        raise OSError(f"cannot reach the scheduler at {address}: {error}") from error


def run_cluster(tasks, client):
    """On the workers of a dask.distributed cluster. Each task reads and writes its files
    where it runs, so the paths must mean the same files on every worker (a shared file
    system), and zantro must be installed there."""
    from distributed import as_completed

    tasks = _most_work_first(tasks)
    futures = client.map(run_task, tasks, pure=False)
    pending = dict(zip(futures, tasks))
    try:
        for future in as_completed(futures):
            task = pending.pop(future)
            try:
                yield future.result()
            except Exception as error:
                yield _lost(task, error)
            future.release()
    finally:
        client.cancel(list(pending))
