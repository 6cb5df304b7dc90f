"""Worker processes on this machine for the batch command.

Each worker holds at most two tasks, the one it runs and the next, so that it never waits
for this process between images; near the end it holds one, which keeps the load even to
the last image. A worker runs its tasks in the order given, so when one dies (killed for
memory, or a crash in an image library) the oldest task it held is the one that killed
it: only that image fails, and a new worker takes the others and the rest.
"""

import collections
import multiprocessing
import os
import threading
from multiprocessing.connection import wait

from .tasks import FAILED, Result

_HELD = 2


def _serve(connection, function, inherited):
    # A worker: run each task received until the pipe closes or the user interrupts. A
    # forked worker first closes the pipe ends it inherited (its own parent end and its
    # elder siblings'), or it would never see its pipe close.
    for descriptor in inherited:
        os.close(descriptor)
    try:
        while True:
            try:
                task = connection.recv()
            except EOFError:
                return
            connection.send(function(task))
    except KeyboardInterrupt:
        return


class _Worker:
    def __init__(self, context, function, siblings):
        self.connection, child = context.Pipe()
        inherited = []
        if context.get_start_method() == "fork":
            inherited = [self.connection.fileno()] + [w.connection.fileno() for w in siblings]
        self.process = context.Process(target=_serve, args=(child, function, inherited),
                                       daemon=True)
        self.process.start()
        child.close()
        self.tasks = collections.deque()

    def give(self, task):
        self.tasks.append(task)
        self.connection.send(task)

    def receive(self):
        """The next result, or None when the worker has ended without sending one."""
        if self.connection.poll():
            try:
                return self.connection.recv()
            except (EOFError, OSError):
                pass
        return None

    def stop(self):
        self.connection.close()
        self.process.join(timeout=5)
        if self.process.is_alive():
            self.process.terminate()
            self.process.join()


def _stop_all(pool):
    # Every pipe closed first, so that the workers end side by side.
    for worker in pool:
        worker.connection.close()
    for worker in pool:
        worker.stop()


def _single_threaded():
    try:
        return threading.active_count() == 1 and len(os.listdir("/proc/self/task")) == 1
    except OSError:
        return False


def _context():
    # Forking this process starts a worker in milliseconds with the package already loaded,
    # but is safe only while the process has one thread; otherwise workers fork from a
    # server process that loads the package first (a fifth of a second to start).
    if _single_threaded():
        return multiprocessing.get_context("fork")
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(["zantro.batch.tasks"])
    return context


def run_pool(tasks, workers, function):
    """Yields function(task) for every task, as they complete, from `workers` processes;
    a task whose worker died yields a FAILED Result instead."""
    pending = collections.deque(tasks)
    context = _context()
    pool = []

    def refill(worker):
        while pending and len(worker.tasks) < _HELD and (
                not worker.tasks or len(pending) > len(pool)):
            worker.give(pending.popleft())

    try:
        # Each worker's first task goes out at once, before the next worker is started.
        for _ in range(min(workers, len(pending))):
            pool.append(_Worker(context, function, pool))
            pool[-1].give(pending.popleft())
        for worker in pool:
            refill(worker)
        while True:
            busy = [worker for worker in pool if worker.tasks]
            if not busy:
                return
            wait([worker.connection for worker in busy] +
                 [worker.process.sentinel for worker in busy])
            for index, worker in enumerate(pool):
                if not worker.tasks:
                    continue
                result = worker.receive()
                if result is None and worker.process.is_alive():
                    continue
                task = worker.tasks.popleft()
                if result is None:
                    result = _died(worker, task)
                    pending.extendleft(reversed(worker.tasks))
                    worker.stop()
                    others = [other for other in pool if other is not worker]
                    worker = pool[index] = _Worker(context, function, others)
                yield result
                refill(worker)
    finally:
        _stop_all(pool)


def _died(worker, task):
    worker.process.join()
    code = worker.process.exitcode
    how = f"killed by signal {-code}" if code is not None and code < 0 else f"exit status {code}"
    return Result(task.source, task.output, FAILED, f"the worker process died ({how})")
