"""The library's statuses and the exception that carries them.

Status is built from the library's own table of statuses, so that a status added to the C
API appears here by itself; the names are the C names without ZANTRO_ERROR_ (Status.DAMAGED
is ZANTRO_ERROR_DAMAGED) and ZANTRO_ (Status.OK).
"""

import enum

from . import _zantro

Status = enum.IntEnum("Status", _zantro.STATUS_VALUES, module=__name__)
Status.__doc__ = "libzantro's statuses; their values are the C API's and never change."


class ZantroError(ValueError):
    """A call into libzantro failed.

    Attributes:
        status: the library's status, a Status (or a plain int from a newer library).
        text: the library's sentence for the status.
        detail: the failing call's own message (the entropy coder's, for Status.CODER),
            or None when it says no more than text.

    For Status.NO_MEMORY the error is a ZantroMemoryError, which is a MemoryError as well,
    so that code catching MemoryError sees the library's failed allocations too.
    """

    def __new__(cls, status, text, detail=None):
        if cls is ZantroError and status == Status.NO_MEMORY:
            cls = ZantroMemoryError
        return super().__new__(cls, status, text, detail)

    def __init__(self, status, text, detail=None):
        try:
            status = Status(status)
        except ValueError:
            pass
        self.status = status
        self.text = text
        self.detail = detail if detail != text else None
        message = text if self.detail is None else f"{text} ({self.detail})"
        super().__init__(message)

    def __reduce__(self):
        # Keeps the fields when the error crosses a process boundary (pool or cluster).
        return (type(self), (int(self.status), self.text, self.detail))


class ZantroMemoryError(ZantroError, MemoryError):
    """ZantroError for Status.NO_MEMORY: the library could not allocate what it needed."""
