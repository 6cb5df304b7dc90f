"""Compressed files whose bytes arrive in pieces: zantro.Decoder and zantro.decode_stream."""

import collections

from . import _zantro
from ._codec import ZanInfo, _count, _INT32_MAX, _UINT64_MAX


class Decoder:
    """Decodes a compressed file of either form whose bytes arrive in pieces (from a socket,
    a pipe or an HTTP response), cut anywhere, into bands of rows as they are decoded:

        decoder = zantro.Decoder()
        for chunk in chunks:
            decoder.push(chunk)
            for first_row, rows in decoder:   # the bands decoded so far
                canvas[first_row:first_row + len(rows)] = rows
        decoder.finish()
        for first_row, rows in decoder: ...

    Each band is (first_row, rows), rows a (count, width, 3) uint8 array; the bands come in
    order from the top, each row once, and are the rows zantro.decode gives. A framed file's
    strips are decoded, each checked, as their bytes complete, and the decoder holds at most
    one strip of bytes and rows per thread beyond the piece being pushed (with threads above
    1, complete strips wait until there is one per thread, then decode together). A classic
    file is held until its last byte has arrived, then decoded at once.

    max_pixels: refuse a larger image (Status.LIMIT_EXCEEDED) as soon as its header has
    arrived, before anything large is allocated. push and finish raise ZantroError as
    zantro.decode does; a failure sticks, and every later call raises it again. finish raises
    Status.DAMAGED when bytes are missing.
    """

    def __init__(self, *, max_pixels=0, threads=1):
        self._decoder = _zantro.Decoder(_count(max_pixels, "max_pixels", _UINT64_MAX),
                                        _count(threads, "threads", _INT32_MAX))
        self._bands = collections.deque()

    def push(self, data):
        """Gives the decoder the next bytes of the file (any bytes-like object)."""
        try:
            self._decoder.push(data)
        finally:
            self._bands.extend(self._decoder.take_bands())

    def finish(self):
        """Says that the file has ended: decodes what is held and checks that nothing is
        missing."""
        try:
            self._decoder.finish()
        finally:
            self._bands.extend(self._decoder.take_bands())

    @property
    def info(self):
        """The file's ZanInfo once its header (and a framed file's metadata) has arrived,
        else None."""
        told = self._decoder.info()
        return None if told is None else ZanInfo(*told)

    def __iter__(self):
        """The bands decoded and not yet taken, each once."""
        while self._bands:
            yield self._bands.popleft()


def decode_stream(chunks, *, max_pixels=0, threads=1):
    """Yields the (first_row, rows) bands of the file whose bytes are the pieces of chunks (an
    iterable of bytes-like objects, such as iter(lambda: file.read(1 << 20), b"")), as they
    are decoded; see Decoder."""
    decoder = Decoder(max_pixels=max_pixels, threads=threads)
    for chunk in chunks:
        decoder.push(chunk)
        yield from decoder
    decoder.finish()
    yield from decoder
