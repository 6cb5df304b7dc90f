"""Atomic output files: written beside their destination under a temporary name and renamed
into place only after the last byte reached the disk, so that a reader sees either no file
(or the old one) or the whole new one, never a part."""

import errno
import os
import secrets

# Errors of os.link on file systems without hard links; those fall back to a checked rename.
_NO_HARD_LINKS = {errno.EPERM, errno.EXDEV, errno.EMLINK, errno.ENOTSUP, errno.EOPNOTSUPP}


class AtomicFile:
    """A new file for path, under a temporary name in path's folder until commit().

    Use as a context manager: leaving the block without commit() removes the temporary file.
    The file is created with the process's umask, like any other new file.
    """

    def __init__(self, path):
        self.path = os.fspath(path)
        folder, name = os.path.split(self.path)
        while True:
            self.temporary = os.path.join(folder, f".{name}.{secrets.token_hex(4)}.tmp")
            try:
                descriptor = os.open(self.temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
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
        self.flush()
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

    def discard(self):
        self._done = True
        self.file.close()
        try:
            os.unlink(self.temporary)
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
