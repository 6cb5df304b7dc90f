"""Worker processes on this machine for the batch command.

Each worker holds at most two tasks, the one it runs and the next, so that it never waits
for this process between images; near the end it holds one, which keeps the load even to
the last image. A worker runs its tasks in the order given, so when one dies (killed for
memory, or a crash in an image library) the oldest task it held is the one that killed
it: only that image fails, and a new worker takes the others and the rest.
"""

import collections
import multiprocessing
from multiprocessing.connection import wait

from ._batch_tasks import FAILED, Result

_HELD = 2


def _serve(connection, function):
    # A worker: run each task received until the pipe closes or the user interrupts.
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
    def __init__(self, context, function):
        self.connection, child = context.Pipe()
        self.process = context.Process(target=_serve, args=(child, function), daemon=True)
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


def _context():
    # Workers fork from a server that has the package loaded: quick to start, and no
    # thread of this process (a progress bar's, numpy's) is ever forked.
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(["zantro._batch_tasks"])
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
            pool.append(_Worker(context, function))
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
                    worker = pool[index] = _Worker(context, function)
                yield result
                refill(worker)
    finally:
        for worker in pool:
            worker.stop()


def _died(worker, task):
    worker.process.join()
    code = worker.process.exitcode
    how = f"killed by signal {-code}" if code is not None and code < 0 else f"exit status {code}"
    return Result(task.source, task.output, FAILED, f"the worker process died ({how})")
