"""numpy images in and out of Zantro's compressed bytes, and .zan files."""

import collections
import operator
import os

from . import _zantro
from ._files import write_atomically

ZanInfo = collections.namedtuple("ZanInfo", ["width", "height", "level"])
ZanInfo.__doc__ = "The header of a compressed image: its width, height and level."


_INT32_MAX = 2**31 - 1
_UINT64_MAX = 2**64 - 1


def _integer(value, name):
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None


def _count(value, name, largest):
    # Past the C type's range is as good as its largest value to the library.
    value = _integer(value, name)
    if value < 0:
        raise ValueError(f"{name} must be 0 or more, got {value}")
    return min(value, largest)


def _level(value):
    # Any level outside 0..2 is the library's to refuse, with its status.
    value = _integer(value, "level")
    return value if -_INT32_MAX <= value <= _INT32_MAX else -1


def encode(image, level=0, *, threads=1):
    """Compresses an image losslessly and returns the compressed file's bytes.

    image: a (height, width, 3) uint8 array in red, green, blue order, or anything
    numpy.asarray turns into one (a Pillow RGB image, for example). Strided views such as
    crops are read in place; other layouts (flipped, Fortran order) are copied once.
    level: 0, 1 or 2; every level is lossless. threads: threads to code the image with
    (0 or 1 mean one). The bytes are exactly what `zantro c` writes for the same pixels.

    Raises TypeError for a dtype other than uint8, ValueError for another shape, and
    ZantroError for a level outside 0..2 or a size outside the format's limits.
    """
    return _zantro.encode(image, _level(level), _count(threads, "threads", _INT32_MAX))


def decode(data, *, out=None, max_pixels=0, threads=1):
    """Decompresses a compressed file's bytes into a (height, width, 3) uint8 array.

    data: any contiguous bytes-like object (bytes, bytearray, memoryview, mmap, numpy).
    out: an optional writable (height, width, 3) uint8 array to decode into, which is
    returned; its rows may be strided, its pixels must be packed. max_pixels: refuse images
    of more pixels than this before allocating anything (0: the format's limit).

    Raises ZantroError (Status.DAMAGED for damaged, truncated or foreign data,
    Status.LIMIT_EXCEEDED past max_pixels), TypeError or ValueError for a bad argument.
    """
    max_pixels = _count(max_pixels, "max_pixels", _UINT64_MAX)
    return _zantro.decode(data, out, max_pixels, _count(threads, "threads", _INT32_MAX))


def info(data):
    """Reads and checks a compressed file's header without decoding: a ZanInfo."""
    return ZanInfo(*_zantro.info(data, 0))


def check_size(width, height):
    """Raises ZantroError (Status.UNSUPPORTED_SIZE) unless the format can hold the size."""
    width = _integer(width, "width")
    height = _integer(height, "height")
    if not (0 <= width <= _INT32_MAX and 0 <= height <= _INT32_MAX):
        width = height = -1
    _zantro.check_size(width, height)


def imread(path, *, max_pixels=0, threads=1):
    """Reads a .zan file into a (height, width, 3) uint8 array (see decode)."""
    with open(path, "rb") as file:
        data = file.read()
    return decode(data, max_pixels=max_pixels, threads=threads)


def imwrite(path, image, level=0, *, threads=1):
    """Writes image to a .zan file (see encode), atomically: a reader of path sees the old
    file or the whole new one, never a part."""
    write_atomically(os.fspath(path), encode(image, level, threads=threads))
