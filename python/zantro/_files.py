"""Atomic output files: written beside their destination under a temporary name and renamed
into place only after the last byte reached the disk, so that a reader sees either no file
(or the old one) or the whole new one, never a part. The destination is found by the zantro
command's rule for shared folders (_places), and every step after that is taken relative to
the folder that was checked."""

import errno
import fnmatch
import glob
import hashlib
import os
import secrets
import stat

from ._places import find_output_place

# Errors of os.link on file systems without hard links; those fall back to a checked rename.
_NO_HARD_LINKS = {errno.EPERM, errno.EXDEV, errno.EMLINK, errno.ENOTSUP, errno.EOPNOTSUPP}
# The temporary of a name too long to take the temporary's extra characters.
_SHORT_PREFIX = ".zantro-"


def _name_tag(name):
    # Tells apart the short temporaries of different outputs of one run in one folder.
    return hashlib.blake2s(os.fsencode(name), digest_size=4).hexdigest()


def _temporary_names(name, pid, run):
    # The writer's process id in the name lets whoever started it remove what it left, should
    # it die before it could, and so does the run's tag where the writer's id is not known
    # there (see remove_temporaries).
    if run:
        return (f".{name}.{pid}-{run}-{secrets.token_hex(4)}.tmp",
                f"{_SHORT_PREFIX}{pid}-{run}-{_name_tag(name)}-{secrets.token_hex(4)}.tmp")
    token = f"{pid}-{secrets.token_hex(4)}.tmp"
    return f".{name}.{token}", _SHORT_PREFIX + token


class AtomicFile:
    """A new file for path, under a temporary name in path's folder until commit().

    Use as a context manager: leaving the block without commit() removes the temporary file.
    The temporary is .NAME.PID-XXXXXXXX.tmp, or .zantro-PID-XXXXXXXX.tmp where NAME is too
    long for that. like: the os.stat_result of the file this one is made from, as gzip
    does: a new file gets its permission bits (never wider than the umask allows) and every
    file its modification time; an existing file keeps its own mode. Without like, a new
    file gets 0666 less the umask, like any other new file. make_folders: the folders on the
    way that are missing are made. run: a tag of letters and digits that the temporary's
    name carries after the process id (.NAME.PID-RUN-XXXXXXXX.tmp), for a run that removes
    what its writers left without knowing their process ids. OSError, before anything is
    created, where the rule for shared folders refuses path (_places.find_output_place).
    """

    def __init__(self, path, like=None, make_folders=False, run=""):
        self.path = os.fspath(path)
        self.like = like
        self._place = find_output_place(self.path, make_folders)
        folder = self._place.folder
        # The kernel applies the umask, so the bits are never wider than it allows, and a
        # private source's data is never readable by others, not even while it is written.
        mode = stat.S_IMODE(like.st_mode) & 0o777 if like is not None else 0o666
        try:
            while True:
                long_name, short_name = _temporary_names(self._place.name, os.getpid(), run)
                try:
                    descriptor = _create(long_name, mode, folder)
                    self._name = long_name
                    break
                except FileExistsError:
                    continue
                except OSError as error:
                    if error.errno != errno.ENAMETOOLONG:
                        raise
                try:
                    descriptor = _create(short_name, mode, folder)
                    self._name = short_name
                    break
                except FileExistsError:
                    continue
        except BaseException:
            self._place.close()
            raise
        self.temporary = os.path.join(os.path.dirname(self.path), self._name)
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

    def open_written(self):
        """The temporary file as written so far, open for reading in binary."""
        return os.fdopen(os.open(self._name, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC,
                                 dir_fd=self._place.folder), "rb")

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
        folder, name = self._place.folder, self._place.name
        try:
            if overwrite:
                os.replace(self._name, name, src_dir_fd=folder, dst_dir_fd=folder)
            else:
                _place_new(self._name, name, folder, self.path)
        except BaseException:
            self.discard()
            raise
        self._done = True
        _sync_folder(folder)
        self._place.close()

    def _take_attributes(self, overwrite):
        descriptor = self.file.fileno()
        # What the name held when it was checked: a file put there since is replaced, and
        # lends the output neither its owner nor its mode.
        existing = self._place.status
        if overwrite and existing is not None and stat.S_ISREG(existing.st_mode):
            os.chmod(descriptor, stat.S_IMODE(existing.st_mode))
        if self.like is not None:
            os.utime(descriptor, ns=(self.like.st_atime_ns, self.like.st_mtime_ns))

    def discard(self):
        self._done = True
        self.file.close()
        if self._place.folder is not None:
            try:
                os.unlink(self._name, dir_fd=self._place.folder)
            except FileNotFoundError:
                pass
        self._place.close()


def _create(name, mode, folder):
    return os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                   mode, dir_fd=folder)


def remove_temporaries(path, pid=None, run=None):
    """Removes the temporary files for path (see AtomicFile) that process pid left, or that
    any writer of the run tagged run left: for writers that were killed before they could
    remove them themselves. Returns the paths of those that could not be removed."""
    try:
        place = find_output_place(path)
    except OSError:
        return []  # nothing could have been created there
    name = os.path.basename(os.fspath(path))
    if run:
        patterns = [f".{glob.escape(name)}.*-{run}-*.tmp",
                    f"{_SHORT_PREFIX}*-{run}-{_name_tag(name)}-*.tmp"]
    else:
        patterns = [f".{glob.escape(name)}.{pid}-*.tmp", f"{_SHORT_PREFIX}{pid}-*.tmp"]
    left = []
    with place:
        try:
            listing = os.open(".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC,
                              dir_fd=place.folder)
        except OSError:
            return []
        try:
            names = os.listdir(listing)
        finally:
            os.close(listing)
        for entry in names:
            if not any(fnmatch.fnmatchcase(entry, pattern) for pattern in patterns):
                continue
            try:
                os.unlink(entry, dir_fd=place.folder)
            except FileNotFoundError:
                pass
            except OSError:
                left.append(os.path.join(os.path.dirname(os.fspath(path)), entry))
    return left


def _place_new(temporary, name, folder, path):
    # A hard link never replaces an existing file, whatever runs beside us.
    exists = FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), path)
    try:
        os.link(temporary, name, src_dir_fd=folder, dst_dir_fd=folder, follow_symlinks=False)
    except FileExistsError:
        raise exists from None
    except OSError as error:
        if error.errno not in _NO_HARD_LINKS:
            raise
        try:
            os.stat(name, dir_fd=folder, follow_symlinks=False)
        except FileNotFoundError:
            os.rename(temporary, name, src_dir_fd=folder, dst_dir_fd=folder)
            return
        raise exists from None
    os.unlink(temporary, dir_fd=folder)


def _sync_folder(folder):
    # The rename is durable only once the folder's entry is on the disk too.
    try:
        descriptor = os.open(".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=folder)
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
