"""Atomic output files: written beside their destination under a temporary name and renamed
into place only after the last byte reached the disk, so that a reader sees either no file
(or the old one) or the whole new one, never a part."""

import errno
import glob
import os
import secrets
import stat

# Errors of os.link on file systems without hard links; those fall back to a checked rename.
_NO_HARD_LINKS = {errno.EPERM, errno.EXDEV, errno.EMLINK, errno.ENOTSUP, errno.EOPNOTSUPP}
# The temporary of a name too long to take the temporary's extra characters.
_SHORT_PREFIX = ".zantro-"


def _temporary_names(folder, name, pid):
    # The writer's process id in the name lets whoever started it remove what it left, should
    # it die before it could (see remove_temporaries).
    token = f"{pid}-{secrets.token_hex(4)}.tmp"
    return os.path.join(folder, f".{name}.{token}"), os.path.join(folder, _SHORT_PREFIX + token)


class AtomicFile:
    """A new file for path, under a temporary name in path's folder until commit().

    Use as a context manager: leaving the block without commit() removes the temporary file.
    The temporary is .NAME.PID-XXXXXXXX.tmp, or .zantro-PID-XXXXXXXX.tmp where NAME is too
    long for that. like: the os.stat_result of the file this one is made from, as gzip
    does: a new file gets its permission bits (never wider than the umask allows) and every
    file its modification time; an existing file keeps its own mode. Without like, a new
    file gets 0666 less the umask, like any other new file.
    """

    def __init__(self, path, like=None):
        self.path = os.fspath(path)
        self.like = like
        folder, name = os.path.split(self.path)
        # The kernel applies the umask, so the bits are never wider than it allows, and a
        # private source's data is never readable by others, not even while it is written.
        mode = stat.S_IMODE(like.st_mode) & 0o777 if like is not None else 0o666
        while True:
            long_name, short_name = _temporary_names(folder, name, os.getpid())
            try:
                descriptor = _create(long_name, mode)
                self.temporary = long_name
                break
            except FileExistsError:
                continue
            except OSError as error:
                if error.errno != errno.ENAMETOOLONG:
                    raise
            try:
                descriptor = _create(short_name, mode)
                self.temporary = short_name
                break
            except FileExistsError:
                continue
        self.file = os.fdopen(descriptor, "wb")
        self._done = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if not self._done:
            self.discard()

    def flush(self):
        """Writes everything to the disk; the file stays open and may be read back."""
        self.file.flush()
        os.fsync(self.file.fileno())

    def commit(self, overwrite=True):
        """Moves the complete file into place.

        Raises FileExistsError, and removes the temporary file, when overwrite is false and
        path exists (also when it appeared while this file was written).
        """
        try:
            # The attributes after the last write, which would set the time again.
            self.file.flush()
            self._take_attributes(overwrite)
            self.flush()
        except BaseException:
            self.discard()
            raise
        self.file.close()
        try:
            if overwrite:
                os.replace(self.temporary, self.path)
            else:
                _place_new(self.temporary, self.path)
        except BaseException:
            self.discard()
            raise
        self._done = True
        _sync_folder(os.path.dirname(self.path))

    def _take_attributes(self, overwrite):
        descriptor = self.file.fileno()
        if overwrite:
            try:
                existing = os.stat(self.path)
            except FileNotFoundError:
                existing = None
            if existing is not None and stat.S_ISREG(existing.st_mode):
                os.chmod(descriptor, stat.S_IMODE(existing.st_mode))
        if self.like is not None:
            os.utime(descriptor, ns=(self.like.st_atime_ns, self.like.st_mtime_ns))

    def discard(self):
        self._done = True
        self.file.close()
        try:
            os.unlink(self.temporary)
        except FileNotFoundError:
            pass


def _create(path, mode):
    return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, mode)


def remove_temporaries(path, pid):
    """Removes the temporary files that process pid left for path (see AtomicFile): for a
    writer that was killed before it could remove them itself."""
    folder, name = os.path.split(os.fspath(path))
    patterns = [f".{glob.escape(name)}.{pid}-*.tmp", f"{_SHORT_PREFIX}{pid}-*.tmp"]
    for pattern in patterns:
        for leftover in glob.glob(os.path.join(glob.escape(folder), pattern)):
            try:
                os.unlink(leftover)
            except FileNotFoundError:
                pass


def _place_new(temporary, path):
    # A hard link never replaces an existing file, whatever runs beside us.
    try:
        os.link(temporary, path)
    except FileExistsError:
        raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), path) from None
    except OSError as error:
        if error.errno not in _NO_HARD_LINKS:
            raise
        if os.path.lexists(path):
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), path) from None
        os.rename(temporary, path)
        return
    os.unlink(temporary)


def _sync_folder(folder):
    # The rename is durable only once the folder's entry is on the disk too.
    try:
        descriptor = os.open(folder or ".", os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(descriptor)
    except OSError:
        pass
    finally:
        os.close(descriptor)


def write_atomically(path, data, overwrite=True):
    """Writes the bytes data to path atomically (see AtomicFile)."""
    with AtomicFile(path) as output:
        output.file.write(data)
        output.commit(overwrite)
