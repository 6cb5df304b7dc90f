"""Where an output lands, by the zantro command's rule for shared folders: symbolic links are
followed one component at a time, and in a sticky world-writable folder (such as /tmp) a
link is followed only when it belongs to this process's user or to the folder's owner, so
that a link planted by another user cannot redirect the output; the same rule keeps a FIFO
or a regular file planted there by another user from being replaced. Each folder on the way
is opened as it is reached, without following a link, and the last one is held open: the
output is created and renamed relative to it, so that a folder swapped for a link afterwards
cannot move the write."""

import errno
import os
import stat

# The system's own bound on the links one path may pass through, and on a path's length.
_MAX_LINKS = 40
_MAX_PATH = 4096
# Looked up in, not read: where the system allows, search permission is enough.
_FOLDER_FLAGS = os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC | getattr(os, "O_PATH", os.O_RDONLY)


def _may_use(owner, folder_status):
    """Whether an entry of owner in the folder of folder_status may be used."""
    shared = folder_status.st_mode & stat.S_ISVTX and folder_status.st_mode & stat.S_IWOTH
    return not shared or owner in (os.geteuid(), folder_status.st_uid)


def _refused(number, path):
    # OSError picks its subclass (PermissionError, FileNotFoundError) from the number.
    return OSError(number, os.strerror(number), path)


class OutputPlace:
    """The folder that holds an output, open (folder, a descriptor for the dir_fd arguments),
    and the output's name in it; status: what the name held when it was found (never a
    link), or None. Use as a context manager, or close()."""

    def __init__(self, folder, name, status):
        self.folder = folder
        self.name = name
        self.status = status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.folder is not None:
            os.close(self.folder)
            self.folder = None


class _Folder:
    """The folder being walked, and what it is."""

    def __init__(self):
        self.descriptor = None
        self.status = None

    def enter(self, name, base=None):
        descriptor = os.open(name, _FOLDER_FLAGS, dir_fd=base)
        try:
            status = os.fstat(descriptor)
        except BaseException:
            os.close(descriptor)
            raise
        if self.descriptor is not None:
            os.close(self.descriptor)
        self.descriptor, self.status = descriptor, status

    def release(self):
        descriptor, self.descriptor = self.descriptor, None
        return descriptor

    def close(self):
        if self.descriptor is not None:
            os.close(self.descriptor)
            self.descriptor = None


def _take_component(rest):
    rest = rest.lstrip("/")
    component, _, remainder = rest.partition("/")
    return component, ("/" + remainder if remainder else "")


def _walk(path, make_folders, folder_only):
    text = os.fsdecode(path)
    if not text:
        raise _refused(errno.ENOENT, path)
    # A name that ends in '/' can only be a folder, which is never written.
    if text.endswith("/") and not folder_only:
        os.stat(path)
        raise _refused(errno.EISDIR, path)
    folder = _Folder()
    try:
        folder.enter("/" if text.startswith("/") else ".")
        rest = text
        links = 0
        while True:
            component, rest = _take_component(rest)
            if not component:
                if folder_only:
                    return OutputPlace(folder.release(), "", folder.status)
                raise _refused(errno.EISDIR, path)
            if component == ".":
                continue
            # The real parent of the folder reached: links before it are already gone.
            if component == "..":
                folder.enter("..", folder.descriptor)
                continue
            last = not rest.strip("/")
            try:
                status = os.stat(component, dir_fd=folder.descriptor, follow_symlinks=False)
            except FileNotFoundError:
                if last and not folder_only:
                    return OutputPlace(folder.release(), component, None)
                if not make_folders:
                    raise _refused(errno.ENOENT, path) from None
                try:
                    os.mkdir(component, dir_fd=folder.descriptor)
                except FileExistsError:
                    pass  # made meanwhile: examined like any other
                rest = "/" + component + rest
                continue
            if stat.S_ISLNK(status.st_mode):
                if not _may_use(status.st_uid, folder.status):
                    raise _refused(errno.EACCES, path)
                links += 1
                if links > _MAX_LINKS:
                    raise _refused(errno.ELOOP, path)
                target = os.readlink(component, dir_fd=folder.descriptor)
                if not target:
                    raise _refused(errno.ENOENT, path)
                if target.startswith("/"):
                    folder.enter("/")
                rest = target + rest
                if len(os.fsencode(rest)) >= _MAX_PATH:
                    raise _refused(errno.ENAMETOOLONG, path)
                continue
            if not last or folder_only:
                if not stat.S_ISDIR(status.st_mode):
                    raise _refused(errno.ENOTDIR, path)
                folder.enter(component, folder.descriptor)
                continue
            if stat.S_ISDIR(status.st_mode):
                raise _refused(errno.EISDIR, path)
            # Another user's FIFO would hand them the data; their file, replaced, would keep
            # their owner and mode.
            planted = stat.S_ISREG(status.st_mode) or stat.S_ISFIFO(status.st_mode)
            if planted and not _may_use(status.st_uid, folder.status):
                raise _refused(errno.EACCES, path)
            return OutputPlace(folder.release(), component, status)
    except OSError as error:
        # Named as the caller named it, not by the component that failed.
        if error.filename != path and error.errno is not None:
            raise _refused(error.errno, path) from None
        raise
    finally:
        folder.close()


def find_output_place(path, make_folders=False):
    """The OutputPlace of path, which names an existing file or a missing name in an existing
    folder (or in folders made on the way, with make_folders). OSError when writing there is
    refused: PermissionError for a link, FIFO or file the rule refuses, ELOOP for too many
    links, FileNotFoundError for a missing folder, IsADirectoryError for a folder."""
    return _walk(path, make_folders, folder_only=False)


def open_output_folder(path, make=False):
    """The OutputPlace of the folder path itself (its name empty), found by the same rule,
    and made with its missing parents when make is true."""
    return _walk(path, make, folder_only=True)
