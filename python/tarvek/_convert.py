"""Python values into the interface's widths, refused before any call.

The library reads an 8- or 16-bit argument at its own width and ignores
higher bits, and a zero byte ends its texts: a value that would be cut
silently is refused here instead, with the exception Python raises for it.
"""
import ctypes
import operator
import os
import sys

# Texts other than file names are in the ANSI code page on Windows and go
# to the system unchanged natively, as file names do.
_TEXT_ENCODING = "mbcs" if sys.platform == "win32" else sys.getfilesystemencoding()


def _integer(value, name):
    """value as an int; a bool or a non-integer is a TypeError."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None


def unsigned(value, bits, name):
    """value as an int of 0 .. 2**bits - 1."""
    number = _integer(value, name)
    if not 0 <= number < 1 << bits:
        raise ValueError(f"{name} must be 0 to 0x{(1 << bits) - 1:X}, not {number}")
    return number


def signed32(value, name):
    """value as an int of -2**31 .. 2**31 - 1."""
    number = _integer(value, name)
    if not -(1 << 31) <= number < 1 << 31:
        raise ValueError(f"{name} must be -0x80000000 to 0x7FFFFFFF, not {number}")
    return number


def address(value, name):
    return unsigned(value, 32, name)


def byte(value, name):
    """An int 0..255, or a bytes object of one byte."""
    if isinstance(value, (bytes, bytearray)):
        if len(value) != 1:
            raise ValueError(f"{name} must be one byte, not {len(value)}")
        return value[0]
    return unsigned(value, 8, name)


def _no_zero(data, name):
    if b"\0" in data:
        raise ValueError(f"{name} holds a zero byte, which would end it")
    return data


def file_name(path):
    """A str, bytes or path object as the bytes the library takes."""
    try:
        data = os.fsencode(path) if sys.platform != "win32" else _windows_name(path)
    except TypeError:
        raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}") from None
    return _no_zero(data, "path")


def _windows_name(path):
    path = os.fspath(path)
    return path if isinstance(path, bytes) else path.encode("mbcs", "strict")


def text(value, name, optional=False):
    """A str or bytes as a zero-terminated text; None passes as null where
    the interface lets it."""
    if value is None and optional:
        return None
    if isinstance(value, str):
        value = value.encode(_TEXT_ENCODING, "surrogateescape" if sys.platform != "win32" else "strict")
    elif isinstance(value, (bytes, bytearray)):
        value = bytes(value)
    else:
        raise TypeError(f"{name} must be str or bytes, not {type(value).__name__}")
    return _no_zero(value, name)


def decode(data):
    return data.decode(_TEXT_ENCODING, "surrogateescape" if sys.platform != "win32" else "replace")


def byte_view(data, name):
    """A flat memoryview of data's bytes (any C-contiguous buffer)."""
    if isinstance(data, str):
        raise TypeError(f"{name} must be a bytes-like object, not str")
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"{name} must be a bytes-like object, not {type(data).__name__}") from None
    if not view.c_contiguous:
        raise ValueError(f"{name} must be a contiguous buffer")
    return view.cast("B") if view.format != "B" or view.ndim != 1 else view


class ReadBuffer:
    """The bytes of a buffer for a call that only reads them: the buffer
    itself where it is writable or a bytes object, otherwise a copy."""

    def __init__(self, data, name):
        view = byte_view(data, name)
        self.length = len(view)
        if not view.readonly:
            self._array = (ctypes.c_uint8 * self.length).from_buffer(view)
            self.address = ctypes.addressof(self._array)
        else:
            self._bytes = data if type(data) is bytes else view.tobytes()
            self.address = ctypes.cast(ctypes.c_char_p(self._bytes), ctypes.c_void_p).value

    def at(self, offset):
        """A pointer to byte offset."""
        return ctypes.cast(self.address + offset, ctypes.POINTER(ctypes.c_uint8))
