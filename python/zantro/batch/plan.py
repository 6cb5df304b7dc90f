"""From the command's sources to its tasks: folders walked recursively in name order, their
trees mirrored under the output folder, and every output claimed by one input only."""

import os
import stat

from PIL import Image

from .tasks import FAILED, Result
from ..pillow import EXTENSION


def image_extensions():
    """The file extensions of every format Pillow can read, other than .zan itself."""
    readable = set(Image.OPEN)
    return {
        extension
        for extension, image_format in Image.registered_extensions().items()
        if image_format in readable and extension != EXTENSION
    }


def compressed_name(keep_extension):
    """How compress names an output: x.png becomes x.zan, or x.png.zan when the source's
    extension is kept (which tells x.png and x.jpg apart, as gzip names its outputs)."""

    def name(relative):
        return (relative if keep_extension else os.path.splitext(relative)[0]) + EXTENSION

    return name


def decompressed_name(suffix):
    """How decompress names an output of the format with extension suffix (.png): the name
    without .zan, which keeps an extension it already has of that format (x.png.zan becomes
    x.png again) and is given one otherwise (x.zan becomes x.png, x.jpg.zan x.jpg.png: PNG
    bytes never go under a JPEG's name, and x.jpg.zan never takes x.png.zan's output)."""

    def name(relative):
        stem = os.path.splitext(relative)[0]
        return stem if stem.lower().endswith(suffix) else stem + suffix

    return name


_KINDS = [(stat.S_ISFIFO, "a FIFO"), (stat.S_ISSOCK, "a socket"),
          (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device")]


def _not_regular(path):
    """What path is when it is neither a regular file nor a folder (a FIFO, say), else None.
    Its type alone is asked, so that nothing waits on a FIFO; what cannot be asked is left to
    the task, which gives the reason."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return None
    if stat.S_ISREG(mode) or stat.S_ISDIR(mode):
        return None
    return next((kind for test, kind in _KINDS if test(mode)), "not a regular file")


class Plan:
    """The tasks to run; the sources that failed before any work (missing or unreadable);
    the count of folder entries that are not inputs, and a line for each of them that is not
    a regular file, which is never opened (skipped); and, for every task, the source
    argument it came from (roots, by task source)."""

    def __init__(self):
        self.tasks = []
        self.failures = []
        self.ignored = 0
        self.skipped = []
        self.roots = {}
        self._claims = {}

    def add(self, task, root):
        key = os.path.normcase(os.path.abspath(task.output))
        claims = self._claims.setdefault(key, [])
        # The same file reached twice (named alone and inside its folder) is one input.
        if any(os.path.realpath(c.source) == os.path.realpath(task.source) for c in claims):
            return
        claims.append(task)
        self.tasks.append(task)
        self.roots[task.source] = root

    def skip(self, path, kind):
        self.ignored += 1
        self.skipped.append(f"{path}: skipped: {kind}, not a regular file")

    def collisions(self):
        """(output, [sources]) for every output that more than one input would write, in
        the order the inputs were found."""
        return [(claims[0].output, [c.source for c in claims])
                for claims in self._claims.values() if len(claims) > 1]


def plan(sources, output_folder, inputs, output_name, make_task):
    """A Plan for sources (files or folders): each input's output is output_name(its path
    below its folder, or its name for a file source) under output_folder. Folder entries
    are taken when their extension is in inputs (lower case); files named as sources
    always are. make_task(source, output) builds each Task."""
    result = Plan()
    outputs_real = os.path.realpath(output_folder)
    for source in sources:
        if os.path.isdir(source):
            for path, relative in _walk(source, outputs_real, result):
                kind = _not_regular(path)
                if kind is not None:
                    result.skip(path, kind)
                    continue
                if os.path.splitext(path)[1].lower() not in inputs:
                    result.ignored += 1
                    continue
                output = os.path.join(output_folder, output_name(relative))
                result.add(make_task(path, output), source)
        elif _not_regular(source) is not None:
            result.skip(source, _not_regular(source))
        elif os.path.exists(source):
            output = os.path.join(output_folder, output_name(os.path.basename(source)))
            result.add(make_task(source, output), source)
        else:
            result.failures.append(Result(source, "", FAILED, "No such file or directory"))
    return result


def _walk(top, outputs_real, result):
    """(path, path relative to top) of every file below top, in name order; the output
    folder is not walked when it lies inside top."""

    def unreadable(error):
        result.failures.append(Result(error.filename or top, "", FAILED,
                                      error.strerror or str(error)))

    for folder, subfolders, files in os.walk(top, onerror=unreadable):
        subfolders[:] = sorted(
            name for name in subfolders
            if os.path.realpath(os.path.join(folder, name)) != outputs_real)
        for name in sorted(files):
            path = os.path.join(folder, name)
            yield path, os.path.relpath(path, top)
