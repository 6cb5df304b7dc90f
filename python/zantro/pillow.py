"""Pillow plugin for .zan files: Image.open('x.zan') reads one of either form,
image.save('x.zan', level=1) writes a classic one, and image.save('x.zan', framed=True) a
framed one, which keeps the image's metadata: info["icc_profile"], info["exif"] and
info["xmp"] (or the same keywords to save) go in, and come back in the opened image's info.
image.save('x.zan', dense=True) writes a framed file of dense strips (level 0). A classic
file holds no metadata. Importing zantro registers it.

A classic file has no magic number, so the plugin claims a file by its .zan extension and by
what the library's identification says of its first bytes (a level of 0 to 2, sizes within
the format's limits, and a first record that agrees with them); a framed file starts with its
signature. Streams without a name (io.BytesIO) are claimed on their first bytes alone.
"""

import os

import numpy
from PIL import Image, ImageFile

from . import _codec, _metadata, _zantro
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


# What Pillow shows accept() of a file: its first 16 bytes, fewer only when the file is shorter.
_PILLOW_PREFIX_BYTES = 16
_FORMS = (_zantro.FORM_CLASSIC, _zantro.FORM_FRAMED)


def _identify(prefix):
    """The library's identification of a file's first bytes: (form, bytes needed to decide)."""
    return _zantro.identify(prefix)


def _accept(prefix):
    form, _ = _identify(prefix)
    # A classic file needs more than Pillow shows to be told for sure: one not refused yet is
    # claimed, and _open decides. A shorter prefix is the whole file, too short to be one.
    return form in _FORMS or (form == _zantro.FORM_UNKNOWN and len(prefix) >= _PILLOW_PREFIX_BYTES)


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
        start = self.fp.tell()
        prefix = self.fp.read(_HEADER_BYTES)
        form, _ = _identify(prefix)
        header = _read_header(prefix) if form in _FORMS else None
        if header is None:
            raise SyntaxError("not a Zantro header")
        width, height, level = header
        if form == _zantro.FORM_FRAMED:
            # The metadata lies in chunks after the header: the file's own reader finds it.
            self.fp.seek(start)
            try:
                told = _codec.info(self.fp.read())
            except ZantroError as error:
                raise SyntaxError(f"not a readable Zantro file: {error}") from error
            for name in _metadata.NAMES:
                if getattr(told, name) is not None:
                    self.info[name] = getattr(told, name)
            self.info["framed"] = True
            if told.coding == "dense":
                self.info["dense"] = True
        self.fp.seek(start)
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
    dense = image.encoderinfo.get("dense", False)
    if not (image.encoderinfo.get("framed", False) or dense):
        file.write(_codec.encode(numpy.asarray(image), level))
        return
    # The image's own metadata, whatever format it came from, unless the call gives some.
    metadata = _metadata.metadata_of(image)
    for name in _metadata.NAMES:
        if name in image.encoderinfo:
            item = image.encoderinfo[name]
            metadata[name] = item.encode("utf-8") if isinstance(item, str) else item
    file.write(_codec.encode(numpy.asarray(image), level, framed=True,
                             threads=image.encoderinfo.get("threads", os.cpu_count() or 1),
                             strip_rows=image.encoderinfo.get("strip_rows", 0), dense=dense,
                             **metadata))


# The common formats first: their magic numbers decide faster than our header can.
Image.preinit()
Image.register_open(FORMAT, ZanImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, EXTENSION)
Image.register_decoder("zantro", ZanDecoder)
