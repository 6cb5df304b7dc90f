# Type stubs of the extension module: libzantro's C API, as the zantro package calls it.
# The public functions, documented and with their defaults, are the package's own.

from typing import Callable, Optional, Tuple, Union

import numpy
import numpy.typing

_Bytes = Union[bytes, bytearray, memoryview, numpy.ndarray]

MIN_LEVEL: int
MAX_LEVEL: int
MAX_DIMENSION: int
MAX_PIXELS: int
HEADER_BYTES: int
MAX_METADATA_BYTES: int
STATUS_VALUES: dict[str, int]

def encode(image: numpy.typing.ArrayLike, level: int, threads: int, framed: bool,
           strip_rows: int, icc_profile: Optional[_Bytes], exif: Optional[_Bytes],
           xmp: Optional[_Bytes],
           progress: Optional[Callable[[int, int], object]]) -> bytes: ...
def decode(data: _Bytes, out: Optional[numpy.ndarray], max_pixels: int,
           threads: int, first_row: int, row_count: int,
           progress: Optional[Callable[[int, int], object]]) -> numpy.ndarray: ...
def info(data: _Bytes, max_pixels: int) -> Tuple[int, int, int]: ...
def file_info(data: _Bytes, max_pixels: int) -> Tuple[int, int, int, str,
    Optional[Tuple[int, int]], int, int, Optional[bytes], Optional[bytes], Optional[bytes]]: ...
def verify(data: _Bytes, max_pixels: int, threads: int) -> None: ...
def check_size(width: int, height: int) -> None: ...
def read_header(prefix: _Bytes) -> Optional[Tuple[int, int, int]]: ...
def read_ppm(path: bytes, max_pixels: int) -> numpy.ndarray: ...
def status_text(status: int) -> str: ...
def version() -> str: ...
