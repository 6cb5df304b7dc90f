"""How the batch command stops on SIGINT, SIGTERM and SIGHUP: the image being written is
abandoned and its temporary file removed, an image whose output is already in place is
reported, and the summary counts exactly the outputs on the disk.

Two ways of taking a signal. raising(): it raises Stopped where the process is, so that
the writer's context removes its temporary file; hold() defers it from the moment an output
is being moved into place until its result has been delivered (release()). StopFlag: it
only records the signal and wakes a wait(), for the process that hands out the work and
must never be interrupted while it talks to its workers.
"""

import contextlib
import os
import signal
import threading

SIGNALS = tuple(getattr(signal, name) for name in ("SIGINT", "SIGTERM", "SIGHUP")
                if hasattr(signal, name))


class Stopped(KeyboardInterrupt):
    """A stop signal arrived: signum is the first one."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


_held = False
_pending = None
_raised = False


def _raise(signum, frame):
    global _pending, _raised
    if _held or _raised:
        # Cleaning up after the first stop, or placing an output: never cut that short.
        _pending = _pending or signum
        return
    _raised = True
    raise Stopped(signum)


def _in_main_thread():
    return threading.current_thread() is threading.main_thread()


def _install(handler):
    return {number: signal.signal(number, handler) for number in SIGNALS}


def _restore(previous):
    for number, handler in previous.items():
        signal.signal(number, handler)


@contextlib.contextmanager
def raising():
    """Within the block, a stop signal raises Stopped (unless held)."""
    global _held, _pending, _raised
    if not _in_main_thread():
        yield
        return
    _held, _pending, _raised = False, None, False
    previous = _install(_raise)
    try:
        yield
    finally:
        _restore(previous)


def hold():
    """Defers stop signals until release(): an output is being moved into place, and its
    result must reach whoever counts the outputs."""
    global _held
    _held = True


def release():
    """Ends hold(); raises Stopped for a signal that arrived meanwhile."""
    global _held, _raised
    _held = False
    if _pending is not None and not _raised:
        _raised = True
        raise Stopped(_pending)


def pending():
    """The first stop signal deferred by hold(), or None."""
    return _pending


def serve_quietly():
    """For a worker process: stop signals raise Stopped from here on (the signal mask of a
    forked worker is cleared only now, so that none arrives before), and the parent's wakeup
    descriptor, inherited, is no longer written."""
    global _held, _pending, _raised
    _held, _pending, _raised = False, None, False
    _install(_raise)
    signal.set_wakeup_fd(-1)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)


def ignore():
    """For a worker process that has finished: nothing may interrupt its exit."""
    _install(signal.SIG_IGN)


@contextlib.contextmanager
def blocked():
    """No stop signal is delivered within the block (a worker being started inherits the
    mask, so it sees none before serve_quietly())."""
    if not _in_main_thread():
        yield
        return
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)


class StopFlag:
    """Records stop signals instead of raising them, and wakes a
    multiprocessing.connection.wait() that includes it. signum: the first signal, count:
    how many arrived. Outside the main thread it records nothing."""

    def __init__(self):
        self.signum = None
        self.count = 0
        self._previous = None
        self._wakeup = None
        self._read = self._write = -1

    def __enter__(self):
        if not _in_main_thread():
            return self
        self._read, self._write = os.pipe()
        os.set_blocking(self._read, False)
        os.set_blocking(self._write, False)
        self._wakeup = signal.set_wakeup_fd(self._write, warn_on_full_buffer=False)
        self._previous = _install(self._record)
        return self

    def __exit__(self, *exc):
        if self._previous is None:
            return
        _restore(self._previous)
        signal.set_wakeup_fd(self._wakeup)
        os.close(self._read)
        os.close(self._write)

    def _record(self, signum, frame):
        self.signum = self.signum or signum
        self.count += 1

    def fileno(self):
        return self._read

    def waitable(self):
        """[self] when the flag can wake a wait(), else []."""
        return [self] if self._read >= 0 else []

    def clear(self):
        """Empties the wakeup descriptor after a wait() returned."""
        try:
            while os.read(self._read, 512):
                pass
        except (BlockingIOError, OSError):
            pass
