"""From the command's sources to its tasks: folders walked recursively in name order, their
trees mirrored under the output folder, and every output claimed by one input only."""

import os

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


class Plan:
    """The tasks to run, the sources that failed before any work (missing, or an output
    another input already claims), and the count of folder entries that are not inputs."""

    def __init__(self):
        self.tasks = []
        self.failures = []
        self.ignored = 0
        self._claimed = {}

    def add(self, task):
        key = os.path.normcase(os.path.abspath(task.output))
        first = self._claimed.setdefault(key, task.source)
        if first != task.source:
            self.failures.append(Result(task.source, task.output, FAILED,
                                        f"same output as {first}"))
        else:
            self.tasks.append(task)


def plan(sources, output_folder, inputs, suffix, make_task):
    """A Plan for sources (files or folders): each input's output is its path below its
    folder (or its name, for a file source) under output_folder, with suffix for its
    extension. Folder entries are taken when their extension is in inputs (lower case);
    files named as sources always are. make_task(source, output) builds each Task."""
    result = Plan()
    outputs_real = os.path.realpath(output_folder)
    for source in sources:
        if os.path.isdir(source):
            for path, relative in _walk(source, outputs_real, result):
                if os.path.splitext(path)[1].lower() not in inputs:
                    result.ignored += 1
                    continue
                result.add(make_task(path, _output(output_folder, relative, suffix)))
        elif os.path.exists(source):
            name = os.path.basename(source)
            result.add(make_task(source, _output(output_folder, name, suffix)))
        else:
            result.failures.append(Result(source, "", FAILED, "No such file or directory"))
    return result


def _output(folder, relative, suffix):
    return os.path.join(folder, os.path.splitext(relative)[0] + suffix)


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
