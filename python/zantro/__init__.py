"""Zantro: lossless compression of 24-bit colour images.

numpy arrays in and out (encode, decode, info, verify; classic and framed files), files
that arrive in pieces (Decoder, decode_stream), .zan files (imread, imwrite), a Pillow
plugin for the .zan extension (registered on import when Pillow is installed), and a batch
command over folders, local processes or a Dask cluster: python3 -m zantro --help.
"""

from . import _zantro
from ._codec import ZanInfo, check_size, decode, encode, imread, imwrite, info, verify
from ._errors import Status, ZantroError, ZantroMemoryError
from ._stream import Decoder, decode_stream

__version__ = _zantro.version()

MIN_LEVEL = _zantro.MIN_LEVEL
MAX_LEVEL = _zantro.MAX_LEVEL
MAX_DIMENSION = _zantro.MAX_DIMENSION
MAX_PIXELS = _zantro.MAX_PIXELS

__all__ = [
    "MAX_DIMENSION",
    "MAX_LEVEL",
    "MAX_PIXELS",
    "MIN_LEVEL",
    "Decoder",
    "Status",
    "ZanInfo",
    "ZantroError",
    "ZantroMemoryError",
    "check_size",
    "decode",
    "decode_stream",
    "encode",
    "imread",
    "imwrite",
    "info",
    "verify",
]

import importlib.util as _importlib_util

# Pillow is optional for the codec itself.
if _importlib_util.find_spec("PIL") is not None:
    from . import pillow  # noqa: F401  (registers the plugin)
