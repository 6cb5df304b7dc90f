"""One image's work in the batch command, run wherever the scheduler puts it: read the
input, code it, write the output atomically beside its destination, and report. Nothing
but the task (paths and settings) and its small result travels between processes."""

import dataclasses
import errno
import os
import stat
import threading

import numpy
from PIL import Image, UnidentifiedImageError

from . import stopping
from .. import _metadata, _zantro
from .._codec import check_size, decode, encode, info
from .._errors import Status, ZantroError
from .._files import AtomicFile, remove_temporaries

DONE = "done"
SKIPPED = "skipped"
FAILED = "failed"

OUTPUT_FORMATS = {"png": "PNG", "bmp": "BMP", "ppm": "PPM"}

# The most pixels an image may have unless --max-pixels says otherwise: 16384 x 16384, about
# 800 MB of pixels, which keeps a worker within a few GB while the format allows 536,870,911.
DEFAULT_MAX_PIXELS = 2**28

# Binary PPM files and PNG files begin so; both are read by the zantro command's own readers.
_PPM_MAGIC = b"P6"
_PNG_MAGIC = b"\x89PNG\r\n\x1a\n"

_ALPHA_MODES = {"RGBA", "RGBa", "LA", "La", "PA"}
_GREY_MODES = {"1", "L", "I", "F"}


@dataclasses.dataclass(frozen=True)
class Task:
    """What to do with one file: compress it to .zan, or decompress it to output_format."""

    kind: str
    source: str
    output: str
    level: int = 0
    output_format: str = "png"
    png_level: int = 6
    verify: bool = False
    force: bool = False
    framed: bool = False  # compress to framed files, which keep the source's metadata
    dense: bool = False  # ... of dense strips (framed implied)
    threads: int = 1  # threads to code the image with, where cores are to spare
    max_pixels: int = DEFAULT_MAX_PIXELS  # 0: the format's limit alone
    run: str = ""  # a cluster run's tag, which the temporaries carry (AtomicFile)


@dataclasses.dataclass(frozen=True)
class Result:
    """How a task ended. pixel_bytes is width x height x 3, the work's measure."""

    source: str
    output: str
    state: str
    reason: str = ""
    input_bytes: int = 0
    output_bytes: int = 0
    pixel_bytes: int = 0
    # Temporary files of a writer that died which could not be removed.
    leftovers: tuple = ()


class TaskError(Exception):
    """A failure whose message is the whole reason a user reads: an input refused, a
    verification that found a difference."""


# From this many pixels an image's coding tells its progress (see run_task).
LARGE_IMAGE_PIXELS = 8_000_000


def run_task(task, progress=None):
    """Runs one task; every failure becomes a FAILED result, never an exception.
    progress: a callable(rows_done, rows_total) told of a large image's coding, or None."""
    try:
        if not task.force and os.path.lexists(task.output):
            return _skipped(task)
        if task.kind == "compress":
            return _compress(task, progress)
        return _decompress(task, progress)
    except FileExistsError as error:
        if error.filename == task.output and not task.force:
            return _skipped(task)
        return Result(task.source, task.output, FAILED, _describe(error, task))
    except Exception as error:  # one bad file must never stop the others
        return Result(task.source, task.output, FAILED, _describe(error, task))


def remove_leftovers(task, pid=None):
    """Removes the temporary file that the worker process pid (or, without pid, any writer
    of task's run) left for task's output, when it was killed while writing it; returns the
    paths of any it could not remove."""
    return remove_temporaries(task.output, pid, task.run if pid is None else None)


def _skipped(task):
    return Result(task.source, task.output, SKIPPED, "output exists (--force overwrites it)")


def _describe(error, task):
    if isinstance(error, ZantroError) and error.status == Status.LIMIT_EXCEEDED:
        # One message for both directions and every input format.
        return (f"the image is {error.detail}, more than --max-pixels={task.max_pixels} "
                f"allows")
    if isinstance(error, (TaskError, ZantroError)):
        return str(error)
    if isinstance(error, UnidentifiedImageError):
        return "not an image Pillow can read"
    if isinstance(error, OSError):
        if not error.strerror:
            return str(error)
        where = f" ({error.filename})" if error.filename else ""
        return f"{error.strerror}{where}"
    return f"{type(error).__name__}: {error}"


def refusal(image):
    """Why image cannot be stored exactly as 24-bit RGB, or None. Nothing is converted
    behind the user's back: a palette without transparency is the one exact expansion."""
    frames = getattr(image, "n_frames", 1)
    # An animated PNG is the command's reader's to refuse, with the command's reason.
    if frames > 1 and image.format != "PNG":
        return f"has {frames} frames; a .zan file holds one image"
    mode = image.mode
    if mode in _ALPHA_MODES or (mode == "P" and "transparency" in image.info):
        return f"has an alpha channel (mode {mode}); Zantro stores RGB without alpha"
    if mode in _GREY_MODES or mode.startswith("I;"):
        return f"is greyscale (mode {mode}); Zantro stores RGB colour images"
    if mode not in ("RGB", "P"):
        return f"is in mode {mode}, not RGB"
    for decoder, _, _, args in image.tile:
        rawmode = args if isinstance(args, str) else args[0] if args else ""
        if isinstance(rawmode, str) and (";16" in rawmode or ";32" in rawmode):
            return "has samples of more than 8 bits; Zantro stores 8-bit samples"
        if decoder in ("ppm", "ppm_plain") and len(args) > 1 and args[1] != 255:
            return f"has samples up to {args[1]}, not 255; Zantro stores 8-bit samples"
    return None


def _over_limit(width, height, max_pixels):
    if max_pixels and width * height > max_pixels:
        raise ZantroError(Status.LIMIT_EXCEEDED, _zantro.status_text(Status.LIMIT_EXCEEDED),
                          f"{width} x {height}")


_PILLOW_LIMIT = threading.Lock()


def _open_image(file):
    # Pillow's decompression-bomb check, which Image.open applies, would refuse at its own
    # limit and with its own message: the batch applies max_pixels instead, to every format
    # alike. The lock keeps the tasks of a threaded cluster worker from restoring each
    # other's setting.
    with _PILLOW_LIMIT:
        previous = Image.MAX_IMAGE_PIXELS
        Image.MAX_IMAGE_PIXELS = None
        try:
            return Image.open(file)
        finally:
            Image.MAX_IMAGE_PIXELS = previous


def open_source(path):
    """path open for reading in binary; TaskError for anything but a regular file (OSError for
    a folder), which is never waited on: a FIFO without a writer is refused, not read."""
    # The file object owns the descriptor from its creation, so that a stop signal arriving
    # anywhere closes it once.
    file = open(path, "rb", opener=lambda name, flags: os.open(
        name, flags | os.O_NONBLOCK | os.O_CLOEXEC))
    try:
        mode = os.fstat(file.fileno()).st_mode
        if stat.S_ISDIR(mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        if not stat.S_ISREG(mode):
            raise TaskError("not a regular file: nothing is read from a FIFO or a device")
        os.set_blocking(file.fileno(), True)
        return file
    except BaseException:
        file.close()
        raise


def _command_reader(read, path, max_pixels):
    # The zantro command's own reader: its refusals are the reasons given.
    try:
        return read(os.fsencode(path), max_pixels)
    except ZantroError:
        raise
    except ValueError as error:
        raise TaskError(str(error)) from None


def read_pixels(path, max_pixels=DEFAULT_MAX_PIXELS):
    """The (height, width, 3) uint8 pixels of an image file; TaskError when the image is
    refused, ZantroError past the format's limits or max_pixels (0: the format's alone).
    A binary PPM is read exactly as the zantro command reads it (samples stored as they
    are, whatever the maximum sample value), and so is a PNG (every chunk's CRC checked, an
    animation or a palette index past the palette refused); every other format by Pillow."""
    return read_image(path, max_pixels)[0]


def read_image(path, max_pixels=DEFAULT_MAX_PIXELS):
    """read_pixels, and the image's metadata (_metadata.metadata_of; none for a PPM)."""
    path = os.fspath(path)
    with open_source(path) as file:
        magic = file.read(len(_PNG_MAGIC))
        if magic.startswith(_PPM_MAGIC):
            return _command_reader(_zantro.read_ppm, path, max_pixels), {}
        png = magic == _PNG_MAGIC
        file.seek(0)
        try:
            image = _open_image(file)
        except UnidentifiedImageError:
            # A PNG that Pillow cannot open: the command's reader says why.
            if png:
                _command_reader(_zantro.read_png, path, max_pixels)
            raise
        with image:
            reason = refusal(image)
            if reason is not None:
                raise TaskError(reason)
            check_size(*image.size)
            _over_limit(*image.size, max_pixels)
            metadata = _metadata.metadata_of(image)
            if png:
                return _command_reader(_zantro.read_png, path, max_pixels), metadata
            if image.mode == "P":
                image = image.convert("RGB")
            return numpy.asarray(image), metadata


def _large(width, height, progress):
    return progress if width * height >= LARGE_IMAGE_PIXELS else None


def _compress(task, progress=None):
    source = os.stat(task.source)
    pixels, metadata = read_image(task.source, task.max_pixels)
    progress = _large(pixels.shape[1], pixels.shape[0], progress)
    if task.framed or task.dense:
        data = encode(pixels, task.level, threads=task.threads, framed=True, dense=task.dense,
                      progress=progress,
                      **metadata)
    else:
        data = encode(pixels, task.level, threads=task.threads, progress=progress)
    with AtomicFile(task.output, like=source, make_folders=True, run=task.run) as output:
        output.file.write(data)
        output.flush()
        if task.verify:
            with output.open_written() as written:
                if not numpy.array_equal(decode(written.read()), pixels):
                    raise TaskError("verification failed: the output does not decode to the input")
        # From here the output is as good as in place: a stop waits for its result.
        stopping.hold()
        output.commit(overwrite=task.force)
    return Result(task.source, task.output, DONE, input_bytes=source.st_size,
                  output_bytes=len(data), pixel_bytes=pixels.nbytes)


def _decompress(task, progress=None):
    with open_source(task.source) as file:
        source = os.stat(file.fileno())
        data = file.read()
    header = info(data)
    _over_limit(header.width, header.height, task.max_pixels)
    pixels = decode(data, max_pixels=task.max_pixels, threads=task.threads,
                    progress=_large(header.width, header.height, progress))
    with AtomicFile(task.output, like=source, make_folders=True, run=task.run) as output:
        image_format = OUTPUT_FORMATS[task.output_format]
        options = {}
        if image_format == "PNG":
            # A framed file's metadata goes on into the PNG.
            options = _metadata.png_options({name: getattr(header, name) for name in _metadata.NAMES})
            options["compress_level"] = task.png_level
        Image.fromarray(pixels, "RGB").save(output.file, format=image_format, **options)
        output.flush()
        size = output.file.tell()
        if task.verify:
            with output.open_written() as file, Image.open(file) as written:
                if not numpy.array_equal(numpy.asarray(written), pixels):
                    raise TaskError("verification failed: the output does not read back as the input")
        stopping.hold()
        output.commit(overwrite=task.force)
    return Result(task.source, task.output, DONE, input_bytes=len(data), output_bytes=size,
                  pixel_bytes=pixels.nbytes)
