"""Pillow plugin for .zan files: Image.open('x.zan') reads one, image.save('x.zan', level=1)
writes one. Importing zantro registers it.

The format has no magic number, so the plugin claims a file by its .zan extension and by
what the 9-byte header allows (the library's header reader decides: a level of 0 to 2 and
sizes within the format's limits). Streams without a name (io.BytesIO) are claimed on the
header alone.
"""

import os

import numpy
from PIL import Image, ImageFile

from . import _codec, _zantro
from ._errors import ZantroError

FORMAT = "ZAN"
EXTENSION = ".zan"
# What the library needs to know a file; Pillow hands accept() at least this much of every
# file it opens.
_HEADER_BYTES = _zantro.HEADER_BYTES


def _read_header(prefix):
    """(width, height, level) when prefix starts with a header the format allows, else None:
    the library's own header reader, which reads the first bytes alone."""
    return _zantro.read_header(prefix)


def _accept(prefix):
    return _read_header(prefix) is not None


def _named_otherwise(image_file):
    # A named file is ours only under our extension; a nameless stream may be anyone's.
    name = image_file.filename or getattr(image_file.fp, "name", "")
    if isinstance(name, bytes):
        name = os.fsdecode(name)
    return isinstance(name, str) and name != "" and not name.lower().endswith(EXTENSION)


class ZanImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "Zantro lossless image"

    def _open(self):
        if _named_otherwise(self):
            raise SyntaxError("not a .zan file")
        header = _read_header(self.fp.read(_HEADER_BYTES))
        if header is None:
            raise SyntaxError("not a Zantro header")
        width, height, level = header
        # Pillow 10.1 made mode a read-only property over _mode.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = "RGB"
        else:
            self.mode = "RGB"
        self._size = (width, height)
        self.info["level"] = level
        self.tile = [("zantro", (0, 0, width, height), 0, None)]


class ZanDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        try:
            pixels = _codec.decode(self.fd.read())
        except ZantroError as error:
            raise OSError(f"cannot decode ZAN file: {error}") from error
        # Pillow copies raw data from bytes alone.
        self.set_as_raw(pixels.tobytes())
        return -1, 0


def _save(image, file, filename):
    if image.mode != "RGB":
        raise OSError(f"cannot write mode {image.mode} as {FORMAT}: Zantro stores 8-bit RGB only")
    level = image.encoderinfo.get("level", 0)
    file.write(_codec.encode(numpy.asarray(image), level))


# The common formats first: their magic numbers decide faster than our header can.
Image.preinit()
Image.register_open(FORMAT, ZanImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, EXTENSION)
Image.register_decoder("zantro", ZanDecoder)
