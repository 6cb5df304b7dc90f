"""The library's statuses and the exception that carries them.

This module imports nothing of the extension: the extension raises ZantroError from it.
"""

import enum


class Status(enum.IntEnum):
    """libzantro's statuses; their values are the C API's and never change."""

    OK = 0
    INVALID_ARGUMENT = 1
    UNSUPPORTED_LEVEL = 2
    UNSUPPORTED_SIZE = 3
    DAMAGED = 4
    NO_MEMORY = 5
    BUFFER_TOO_SMALL = 6
    LIMIT_EXCEEDED = 7
    CODER = 8
    STOPPED = 9


class ZantroError(ValueError):
    """A call into libzantro failed.

    Attributes:
        status: the library's status, a Status (or a plain int from a newer library).
        text: the library's sentence for the status.
        detail: the failing call's own message (the entropy coder's, for Status.CODER),
            or None when it says no more than text.
    """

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
