"""The package's exceptions: each failure of the library as the Python
exception that says what kind of failure it is, with the library's code
and message.

HexFileError stays the class every failure of a library call derives
from; a file that cannot be opened, read or written is also an OSError
(FileNotFoundError when it does not exist), content the library refuses
also a ValueError, so that code written against either catches it.
"""
from __future__ import annotations

import errno
import os
from typing import Optional, Sequence

from ._typing import PathLike


class HexFileError(Exception):
    """A call of the library failed: code is its result, message its words
    for it, path the file it was about (None for an image in memory)."""

    def __init__(self, code: int, path: Optional[PathLike], text: Optional[str] = None) -> None:
        if text is None:
            from .hexfile import message  # the main library's words for its own codes
            text = message(code)
        self.code = code
        self.message = text
        self.path = path
        super().__init__(text if path is None else f"{os.fsdecode(path)}: {text}")

    def __str__(self) -> str:
        # OSError's own text would show errno and strerror instead.
        return self.message if self.path is None else f"{os.fsdecode(self.path)}: {self.message}"


class HexFileOSError(HexFileError, OSError):
    """A file that cannot be opened, read, created or written."""

    def __init__(self, code: int, path: Optional[PathLike], text: Optional[str] = None,
                 error_number: Optional[int] = None) -> None:
        super().__init__(code, path, text)
        self.errno = error_number
        self.strerror = self.message
        self.filename = None if path is None else os.fsdecode(path)


class HexFileNotFoundError(HexFileOSError, FileNotFoundError):
    """A file, or the folder it was to go to, that does not exist."""


class HexContentError(HexFileError, ValueError):
    """Content the library refuses or that does not hold what was asked for."""


class MergeConflictError(HexContentError):
    """Images that define an address with different values: address is the
    lowest such, earlier and later the indexes of the earliest image that
    defines it and of the earliest one that defines it otherwise."""

    def __init__(self, code: int, text: str, address: int, earlier: int, later: int) -> None:
        super().__init__(code, None, f"{text}: first at 0x{address:08X} (images {earlier} and {later})")
        self.address = address
        self.earlier = earlier
        self.later = later


class VerifyError(HexContentError):
    """A reading that passed over lines: entries are the PassedOver entries,
    in line order."""

    def __init__(self, path: Optional[PathLike], entries: Sequence["object"], text: str) -> None:
        super().__init__(0, path, text)
        self.entries = list(entries)


class GapError(LookupError):
    """Bytes asked for where the image defines none: address is the first
    such address."""

    def __init__(self, address: int) -> None:
        super().__init__(f"no byte is defined at 0x{address:08X}")
        self.address = address


def file_error(code: int, path: Optional[PathLike], text: Optional[str] = None,
               creating: bool = False) -> HexFileOSError:
    """The OSError for a file the library could not open (or, creating,
    create), as the file system tells why: missing (it, or its folder), or
    there but not to be had."""
    if path is not None:
        target = os.fspath(path)
        folder = os.path.dirname(target) or (b"." if isinstance(target, bytes) else ".")
        if not os.path.isdir(folder) or (not creating and not os.path.lexists(target)):
            return HexFileNotFoundError(code, path, text, errno.ENOENT)
        if os.path.isdir(target):
            return HexFileOSError(code, path, text, errno.EISDIR)
    return HexFileOSError(code, path, text)
