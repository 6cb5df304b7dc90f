"""Worker processes on this machine for the batch command.

Each worker holds at most two tasks, the one it runs and the next, so that it never waits
for this process between images; near the end it holds one, which keeps the load even to
the last image. A worker runs its tasks in the order given, so when one dies (killed for
memory, or a crash in an image library) the oldest task it held is the one that killed
it: only that image fails, its temporary file is removed, and a new worker takes the
others and the rest.

On a stop signal (to this process alone or to its whole group) no task is handed out any
more: every worker is told to stop (SIGTERM), abandons the image it is on and removes its
temporary file, and the results of the images it finished first are still collected, so
that what is reported done is exactly what is on the disk.
"""

import collections
import multiprocessing
import os
import signal
import threading
from multiprocessing.connection import wait

from . import stopping
from .tasks import FAILED, Result

_HELD = 2


def _serve(connection, function, inherited):
    # A worker: run each task received until the pipe closes or a stop signal arrives. A
    # forked worker first closes the pipe ends it inherited (its own parent end and its
    # elder siblings'), or it would never see its pipe close.
    try:
        stopping.serve_quietly()
        for descriptor in inherited:
            os.close(descriptor)
        while True:
            try:
                task = connection.recv()
            except EOFError:
                return
            result = function(task)
            # A result is sent whole: the parent counts it, and its output is on the disk.
            stopping.hold()
            connection.send(result)
            stopping.release()
    except (stopping.Stopped, OSError):
        # Stopped, or the parent has gone: the task's own context removed its temporary.
        return
    finally:
        stopping.ignore()


class _Worker:
    def __init__(self, context, function, siblings):
        self.connection, child = context.Pipe()
        inherited = []
        if context.get_start_method() == "fork":
            inherited = [self.connection.fileno()] + [w.connection.fileno() for w in siblings]
        self.process = context.Process(target=_serve, args=(child, function, inherited),
                                       daemon=True)
        with stopping.blocked():
            self.process.start()
        child.close()
        self.tasks = collections.deque()

    def give(self, task):
        self.tasks.append(task)
        try:
            self.connection.send(task)
        except OSError:
            pass  # the worker has died: the next wait() finds its sentinel

    def receive(self):
        """The next result, or None when the worker has ended without sending one."""
        try:
            if self.connection.poll():
                return self.connection.recv()
        except Exception:  # the pipe closed, or a message cut short by the worker's death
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


def run_pool(tasks, workers, function, discard=None):
    """Yields function(task) for every task, as they complete, from `workers` processes;
    a task whose worker died yields a FAILED Result instead. discard(task, pid) removes
    what a worker of process id pid left of task when it died, and returns the paths it
    could not remove, which that Result names. On a stop signal, yields the
    results of the images finished, then raises stopping.Stopped."""
    pending = collections.deque(tasks)
    context = _context()
    pool = []

    def refill(worker):
        while pending and len(worker.tasks) < _HELD and (
                not worker.tasks or len(pending) > len(pool)):
            worker.give(pending.popleft())

    with stopping.StopFlag() as flag:
        try:
            # Each worker's first task goes out at once, before the next worker is started.
            for _ in range(min(workers, len(pending))):
                if flag.signum:
                    break
                pool.append(_Worker(context, function, pool))
                pool[-1].give(pending.popleft())
            for worker in pool:
                refill(worker)
            while not flag.signum:
                busy = [worker for worker in pool if worker.tasks]
                if not busy:
                    return
                wait([worker.connection for worker in busy] +
                     [worker.process.sentinel for worker in busy] + flag.waitable())
                flag.clear()
                for index, worker in enumerate(pool):
                    if not worker.tasks or flag.signum:
                        continue
                    result = worker.receive()
                    if result is None and worker.process.is_alive():
                        continue
                    task = worker.tasks.popleft()
                    if result is None:
                        result = _died(worker, task, discard)
                        pending.extendleft(reversed(worker.tasks))
                        worker.tasks.clear()
                        worker.stop()
                        others = [other for other in pool if other is not worker]
                        worker = pool[index] = _Worker(context, function, others)
                    yield result
                    refill(worker)
            yield from _wind_down(pool, flag, discard)
            raise stopping.Stopped(flag.signum)
        finally:
            _stop_all(pool)


def _wind_down(pool, flag, discard):
    # Every worker stops its image; what they had finished before is still theirs to report.
    # A second signal does not wait for them any more.
    for worker in pool:
        _signal(worker, signal.SIGTERM)
    killed = False
    while True:
        live = [worker for worker in pool if not worker.connection.closed]
        if not live:
            return
        if flag.count > 1 and not killed:
            killed = True
            for worker in live:
                _signal(worker, signal.SIGKILL)
        wait([worker.connection for worker in live] +
             [worker.process.sentinel for worker in live] + flag.waitable(), timeout=1)
        flag.clear()
        for worker in live:
            ended = not worker.process.is_alive()
            # What a worker sent before it ended is still in its pipe.
            while worker.tasks:
                result = worker.receive()
                if result is None:
                    break
                worker.tasks.popleft()
                yield result
            if ended:
                worker.process.join()
                _leave_nothing(worker, discard)
                worker.connection.close()


def _signal(worker, number):
    try:
        os.kill(worker.process.pid, number)
    except (ProcessLookupError, TypeError):
        pass


def _leave_nothing(worker, discard):
    # The tasks a stopped worker still held were never finished: none may leave a file.
    if discard is not None:
        for task in worker.tasks:
            discard(task, worker.process.pid)
    worker.tasks.clear()


def _died(worker, task, discard):
    worker.process.join()
    code = worker.process.exitcode
    left = discard(task, worker.process.pid) if discard is not None else None
    how = f"killed by signal {-code}" if code is not None and code < 0 else f"exit status {code}"
    return Result(task.source, task.output, FAILED, f"the worker process died ({how})",
                  leftovers=tuple(left or ()))
