"""numpy images in and out of Zantro's compressed bytes, and .zan files."""

import collections
import operator
import os

from . import _zantro
from ._files import write_atomically

_Header = collections.namedtuple("ZanInfo", ["width", "height", "level"])


class ZanInfo(_Header):
    """What a compressed file tells of itself. As a tuple it is (width, height, level), so
    that width, height, level = info(data) holds for both forms; the attributes say more:

    form: "classic" or "framed". version: a framed file's (major, minor), else None.
    strip_rows, strips: a framed file's rows per strip and number of strips (0 for a
    classic file). icc_profile, exif, xmp: a framed file's metadata as bytes, or None.
    coding: "dense" for a framed file of dense strips, else "classic".
    """

    def __new__(cls, width, height, level, form="classic", version=None, strip_rows=0,
                strips=0, icc_profile=None, exif=None, xmp=None, coding="classic"):
        self = super().__new__(cls, width, height, level)
        self.form = form
        self.version = version
        self.strip_rows = strip_rows
        self.strips = strips
        self.icc_profile = icc_profile
        self.exif = exif
        self.xmp = xmp
        self.coding = coding
        return self

    def __reduce__(self):
        return (ZanInfo, tuple(self) + (self.form, self.version, self.strip_rows, self.strips,
                                        self.icc_profile, self.exif, self.xmp, self.coding))

    def __repr__(self):
        text = f"ZanInfo(width={self.width}, height={self.height}, level={self.level}, form={self.form!r}"
        if self.form == "framed":
            text += f", version={self.version}, strip_rows={self.strip_rows}, strips={self.strips}"
            if self.coding != "classic":
                text += f", coding={self.coding!r}"
            for name in ("icc_profile", "exif", "xmp"):
                item = getattr(self, name)
                if item is not None:
                    text += f", {name}=<{len(item)} bytes>"
        return text + ")"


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


def _metadata(value, name):
    if value is None:
        return None
    if isinstance(value, str):
        raise TypeError(f"{name} must be bytes, not str")
    data = memoryview(value)
    if data.nbytes > _zantro.MAX_METADATA_BYTES:
        raise ValueError(f"{name} has {data.nbytes} bytes; a framed file holds at most "
                         f"{_zantro.MAX_METADATA_BYTES}")
    return value if data.nbytes else None


def encode(image, level=0, *, threads=1, framed=False, strip_rows=0, icc_profile=None,
           exif=None, xmp=None, dense=False, progress=None):
    """Compresses an image losslessly and returns the compressed file's bytes.

    image: a (height, width, 3) uint8 array in red, green, blue order, or anything
    numpy.asarray turns into one (a Pillow RGB image, for example). Strided views such as
    crops are read in place; other layouts (flipped, Fortran order) are copied once.
    level: 0, 1 or 2; every level is lossless. threads: threads to code the image with
    (0 or 1 mean one). By default the bytes are exactly what `zantro c` writes for the same
    pixels: the classic file.

    framed=True writes a framed file instead (`zantro c --framed`): strips of rows coded on
    up to threads threads, checksums, an index, and optional metadata, icc_profile, exif and
    xmp (bytes-like, each at most 16 MiB). strip_rows: rows per strip, 0 for strips of about
    1.25 megapixels. The bytes are the same at every thread count. A classic file holds no
    metadata: passing some without framed=True is a ValueError.

    dense=True writes a framed file of dense strips (`zantro c --dense`; framed implied):
    smaller files, several times slower to code; at level 0 only (another level is a
    ValueError).

    progress: a callable, progress(rows_done, rows_total), called from time to time (once per
    strip of a framed file, or per band of about 1 MiB of pixels, and when every row is
    done), the rows done never fewer than before. An exception it raises, and a Ctrl-C
    meanwhile, stops the encoding and is raised again.

    The bytes are written by the library straight into the bytes object returned: no copy.

    Raises TypeError for a dtype other than uint8, ValueError for another shape, and
    ZantroError for a level outside 0..2 or a size outside the format's limits.
    """
    icc_profile = _metadata(icc_profile, "icc_profile")
    exif = _metadata(exif, "exif")
    xmp = _metadata(xmp, "xmp")
    if dense:
        if _integer(level, "level") != 0:
            raise ValueError(f"dense strips are coded at level 0 only, not {level}")
        framed = True
    if not framed and (icc_profile is not None or exif is not None or xmp is not None):
        raise ValueError("only a framed file holds metadata: pass framed=True")
    strip_rows = _count(strip_rows, "strip_rows", _INT32_MAX)
    return _zantro.encode(image, _level(level), _count(threads, "threads", _INT32_MAX),
                          bool(framed), strip_rows, icc_profile, exif, xmp, bool(dense),
                          progress)


def _row_slice(rows):
    # rows as a slice of step 1, which the extension resolves against the image's height as
    # numpy does; None for every row.
    if rows is None:
        return None
    if isinstance(rows, slice):
        start, stop, step = rows.start, rows.stop, rows.step
    else:
        try:
            start, stop = rows
        except (TypeError, ValueError):
            raise TypeError("rows must be a slice or a (start, stop) pair") from None
        step = None
    if step is not None and _integer(step, "rows' step") != 1:
        raise ValueError("rows must be consecutive: a slice with step 1")
    return slice(None if start is None else _integer(start, "rows' start"),
                 None if stop is None else _integer(stop, "rows' stop"))


def decode(data, *, out=None, max_pixels=0, threads=1, rows=None, progress=None):
    """Decompresses a compressed file's bytes into a (height, width, 3) uint8 array.

    data: any contiguous bytes-like object (bytes, bytearray, memoryview, mmap, numpy), of
    either form of file. out: an optional writable (height, width, 3) uint8 array to decode
    into, which is returned; its rows may be strided, its pixels must be packed.
    max_pixels: refuse images of more pixels than this before allocating anything (0: the
    format's limit). rows: a slice of step 1 or a (start, stop) pair of rows to decode alone,
    selecting what decode(data)[rows] would (negative indices count from the end, None is an
    open end, bounds past the image are clipped, and an empty selection gives no rows); of a
    framed file only the strips that cover them are read.
    progress: as for encode (not called for rows).

    A framed file's checksums are always checked. Raises ZantroError (Status.DAMAGED for
    damaged, truncated or foreign data, Status.CHECKSUM for a framed file that fails its
    checksums, Status.UNSUPPORTED_VERSION for a newer framed file, Status.LIMIT_EXCEEDED past
    max_pixels), TypeError or ValueError for a bad argument.
    """
    max_pixels = _count(max_pixels, "max_pixels", _UINT64_MAX)
    return _zantro.decode(data, out, max_pixels, _count(threads, "threads", _INT32_MAX),
                          _row_slice(rows), progress)


def info(data):
    """Reads and checks a compressed file's header without decoding: a ZanInfo, with the
    form, and of a framed file its version, strips and metadata (whose checksums, and the
    header's and index's, are checked)."""
    return ZanInfo(*_zantro.file_info(data, 0))


def verify(data, *, max_pixels=0, threads=1):
    """Tests a compressed file without keeping its pixels, as `zantro t` does, and returns
    its ZanInfo. A framed file is checked against every checksum; a classic file has none,
    so it is only decoded. Raises ZantroError as decode does."""
    max_pixels = _count(max_pixels, "max_pixels", _UINT64_MAX)
    told = ZanInfo(*_zantro.file_info(data, max_pixels))
    _zantro.verify(data, max_pixels, _count(threads, "threads", _INT32_MAX))
    return told


def check_size(width, height):
    """Raises ZantroError (Status.UNSUPPORTED_SIZE) unless the format can hold the size."""
    width = _integer(width, "width")
    height = _integer(height, "height")
    if not (0 <= width <= _INT32_MAX and 0 <= height <= _INT32_MAX):
        width = height = -1
    _zantro.check_size(width, height)


def imread(path, *, max_pixels=0, threads=1, rows=None):
    """Reads a .zan file of either form into a (height, width, 3) uint8 array (see decode)."""
    with open(path, "rb") as file:
        data = file.read()
    return decode(data, max_pixels=max_pixels, threads=threads, rows=rows)


def imwrite(path, image, level=0, *, threads=1, framed=False, strip_rows=0, icc_profile=None,
            exif=None, xmp=None, dense=False):
    """Writes image to a .zan file (see encode, whose options it takes), atomically: a reader
    of path sees the old file or the whole new one, never a part."""
    data = encode(image, level, threads=threads, framed=framed, strip_rows=strip_rows,
                  icc_profile=icc_profile, exif=exif, xmp=xmp, dense=dense)
    write_atomically(os.fspath(path), data)
