"""Where the batch command's tasks run: in this process, in local worker processes, or on a
dask.distributed cluster. Each runner yields every task's Result as it completes; a task
that a worker could not finish (the process died, the cluster lost it) yields a failure."""

import dataclasses
import os
import secrets
import time
import urllib.parse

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


def run_here(tasks, progress=None):
    """In this process, one image after the other. Under stopping.raising(), a stop signal
    abandons the image being coded; one whose output is in place is still reported.
    progress: told of each large image's rows as they are coded (run_task)."""
    for task in tasks:
        try:
            result = run_task(task, progress)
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


class BatchError(Exception):
    """The run cannot go on at all (no workers, or none that sees the files); the message
    is the whole reason, for the user."""


# The form of a scheduler's address, for messages about one given in another form.
_SCHEDULER_FORM = "tcp://host:8786"
_DEFAULT_SCHEDULER_PORT = 8786

# How often the batch looks for finished images, and how often it asks the scheduler
# whether any worker is left while none finishes.
_POLL_SECONDS = 0.05
_WORKERS_CHECK_SECONDS = 1.0


def scheduler_address_problem(address):
    """Why address cannot be a scheduler's, as a sentence, or None. The dashboard's web
    address is the usual mistake: it is the one a browser shows."""
    from distributed.comm.addressing import parse_host_port
    from distributed.comm.registry import backends

    scheme, location = address.split("://", 1) if "://" in address else ("tcp", address)
    scheme = scheme.lower()
    if scheme in ("http", "https"):
        host = urllib.parse.urlsplit(address).hostname or "host"
        return (f"{address} is a web address (the dashboard's); a scheduler's address has "
                f"the form {_SCHEDULER_FORM}, here probably "
                f"tcp://{host}:{_DEFAULT_SCHEDULER_PORT}")
    if scheme not in backends:
        return (f"{address}: unknown address scheme '{scheme}'; a scheduler's address has "
                f"the form {_SCHEDULER_FORM}")
    if scheme in ("tcp", "tls"):
        try:
            parse_host_port(location)
        except ValueError:
            return (f"{address} is not a host and port: a scheduler's address has the form "
                    f"{_SCHEDULER_FORM}")
    return None


def connect(address):
    """A client of the dask.distributed scheduler at address (tcp://host:8786); OSError
    when it cannot be reached within dask's connect timeout (the configuration's
    distributed.comm.timeouts.connect, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT)."""
    from distributed import Client  # only this runner needs dask

    try:
        return Client(address)
    except (OSError, ValueError) as error:
        raise OSError(f"cannot reach the scheduler at {address}: {error}") from error


@dataclasses.dataclass(frozen=True)
class Unseen:
    """A worker's answer instead of a Result: it cannot use path, so it ran nothing."""

    worker: str
    path: str
    problem: str
    cause: str

    def message(self):
        return f"worker {self.worker} {self.problem} {self.path} ({self.cause})"


# What this worker process found for each (root, output folder) of the current run: None
# when it can use them, else the Unseen it answers. Kept for one run only, so that a fixed
# mount is seen by the next run.
_checked = {}
_checked_run = [None]


def _obstacle(root, output_folder):
    """(path, problem, cause) when this machine cannot use the folder root or the output
    folder the way the client does, else None."""
    if not os.path.isdir(root):
        return root, "cannot see", "not a shared filesystem?"
    if not os.access(root, os.R_OK | os.X_OK):
        return root, "cannot read", "do the workers run as another user?"
    if not os.path.isdir(output_folder):
        return output_folder, "cannot see", "not a shared filesystem?"
    if not os.access(output_folder, os.W_OK | os.X_OK):
        return output_folder, "cannot write to", "do the workers run as another user?"
    return None


def run_on_worker(task, root, output_folder, run):
    """A cluster task: the first one of each source folder and run on a worker checks that
    the worker sees that folder and the output folder at the client's paths; a worker that
    does not answers Unseen for every task, and codes nothing."""
    if _checked_run[0] != run:
        _checked.clear()
        _checked_run[0] = run
    key = (root, output_folder)
    if key not in _checked:
        obstacle = _obstacle(root, output_folder)
        if obstacle is not None:
            from distributed import get_worker

            obstacle = Unseen(get_worker().address, *obstacle)
        _checked[key] = obstacle
    return _checked[key] or run_task(task)


def run_cluster(tasks, client, roots, output_folder, wait_workers, tell):
    """On the workers of a dask.distributed cluster. Each task reads and writes its files
    where it runs, so the paths must mean the same files on every worker (a shared file
    system), and zantro must be installed there. Paths travel absolute, and the Results
    name the files as tasks did. roots: each task's source argument, whose folder (itself,
    or a file's) the first task there checks on each worker; tell(line) reports a
    worker that cannot see the files, whose tasks go to the others. BatchError when no
    worker sees them, or none has been there for wait_workers seconds. The temporaries of
    workers that died are removed once each task has its outcome, and the Results name any
    that could not be (the run's tag in their names tells them from other runs')."""
    from distributed import as_completed

    output_folder = os.path.abspath(output_folder)
    run = secrets.token_hex(8)
    work = {}

    def folder_of(source):
        # A file named as a source is checked through its folder: one missing or unreadable
        # file fails alone, as it would on this machine, and never stands for its worker.
        root = os.path.abspath(roots[source])
        return root if os.path.isdir(root) else os.path.dirname(root)

    def remote_of(task):
        # Tagged with the run, so that what a killed worker left can be found by its tag.
        return dataclasses.replace(task, source=os.path.abspath(task.source),
                                   output=os.path.abspath(task.output), run=run)

    def submit(task, **where):
        remote = remote_of(task)
        future = client.submit(run_on_worker, remote, folder_of(task.source), output_folder,
                               run, pure=False, **where)
        work[future] = task
        return future

    futures = as_completed([submit(task) for task in _most_work_first(tasks)])
    blind = {}
    idle_since = time.monotonic()
    checked_workers = None
    try:
        while work:
            finished = futures.next_batch(block=False)
            if not finished:
                now = time.monotonic()
                if checked_workers is None or now - checked_workers >= _WORKERS_CHECK_SECONDS:
                    checked_workers = now
                    if _usable_workers(client, blind):
                        idle_since = now
                    elif now - idle_since >= wait_workers:
                        raise BatchError(
                            f"the scheduler at {client.scheduler.address} has no workers "
                            f"(waited {wait_workers:g} s; --wait-workers sets how long)")
                time.sleep(_POLL_SECONDS)
                continue
            idle_since = time.monotonic()
            for future in finished:
                task = work.pop(future)
                try:
                    outcome = future.result()
                except Exception as error:
                    outcome = _lost(task, error)
                future.release()
                if isinstance(outcome, Unseen):
                    if outcome.worker not in blind:
                        blind[outcome.worker] = outcome
                        tell(outcome.message())
                    usable = _usable_workers(client, blind)
                    if not usable:
                        raise BatchError("no worker can use the files at the paths given; "
                                         "nothing more was run")
                    futures.add(submit(task, workers=usable, allow_other_workers=True))
                    continue
                # Every attempt at the task has ended: a temporary of the run left beside its
                # output is a dead worker's.
                left = remove_leftovers(remote_of(task))
                yield dataclasses.replace(outcome, source=task.source, output=task.output,
                                          leftovers=outcome.leftovers + tuple(left))
    except BatchError:
        # No worker is left that could still be writing: what the dead ones left goes too.
        for task in work.values():
            for path in remove_leftovers(remote_of(task)):
                tell(f"could not remove {path}, the temporary file of a dead worker")
        raise
    finally:
        client.cancel(list(work))


def _usable_workers(client, blind):
    return sorted(set(client.scheduler_info()["workers"]) - set(blind))
