"""HEX images: read, checksums, start address and appends, as the library
does them, with failures raised as HexFileError (an OSError for a file that cannot be
opened, a ValueError for a window without data)."""
from __future__ import annotations

import ctypes
from typing import List, Optional, Tuple

from . import _convert, _image_library
from ._library import library
from ._typing import BytesLike, PathLike
from .errors import HexContentError, HexFileError, file_error

OK = 0
INTERNAL_ERROR = 1
OPEN_FAILED = 2
NO_DATA = 3

# Characters of hexfile_errors' buffer (HEXFILE_MESSAGE_SIZE).
MESSAGE_SIZE = 33

_TOP = 0xFFFFFFFF


def message(code: int) -> str:
    """The library's message for a result code ("" for OK)."""
    code = _convert.signed32(code, "code")
    text = ctypes.create_string_buffer(MESSAGE_SIZE)
    library.hexfile_errors(code, text)
    return _convert.decode(text.value)


def _error(code, path, text=None):
    """The exception for a failed call: an OSError for a file that cannot
    be opened, a ValueError for a window without data, HexFileError all."""
    if code == OPEN_FAILED:
        return file_error(code, path, text)
    if code == NO_DATA:
        return HexContentError(code, path, text)
    return HexFileError(code, path, text)


class Window:
    """The bytes of the window first..last as read: data[i] is the byte at
    first + i, fill where the file defines none. lowest and highest are the
    lowest and highest address the file defines within the window."""

    __slots__ = ("first", "last", "lowest", "highest", "data")

    def __init__(self, first: int, last: int, lowest: int, highest: int, data: bytearray) -> None:
        self.first = first
        self.last = last
        self.lowest = lowest
        self.highest = highest
        self.data = data

    def __len__(self) -> int:
        return len(self.data)

    def __bytes__(self) -> bytes:
        return bytes(self.data)

    def __repr__(self) -> str:
        return (f"<tarvek.Window 0x{self.first:08X}..0x{self.last:08X}, "
                f"data at 0x{self.lowest:08X}..0x{self.highest:08X}>")


def _range(name, first=0, last=_TOP):
    """The reader's result and (lowest, highest) of the data in first..last."""
    lowest = ctypes.c_uint32()
    highest = ctypes.c_uint32()
    result = library.readhexfiletobuffer(name, None, first, last, ctypes.byref(lowest), ctypes.byref(highest))
    return result, lowest.value, highest.value


def address_range(path: PathLike, first: int = 0, last: int = _TOP) -> Tuple[int, int]:
    """(lowest, highest): the lowest and highest address of the file's data
    within first..last, found without storing a byte. Raises HexFileError
    as read does."""
    name = _convert.file_name(path)
    first = _convert.address(first, "first")
    last = _convert.address(last, "last")
    result, lowest, highest = _range(name, first, last)
    if result != OK:
        raise _error(result, path)
    return lowest, highest


def read(path: PathLike, first: Optional[int] = None, last: Optional[int] = None, fill: int = 0xFF) -> Window:
    """Reads the file's bytes over first..last (both inclusive) into a Window.
    A bound left None is the file's own: its lowest or highest address.
    Raises HexFileError with the library's code: OPEN_FAILED, NO_DATA when
    the window holds no data, INTERNAL_ERROR when last < first. The file is
    read once; a bound left None takes the image library for that, and
    without it a scan of the file for its range before the read."""
    name = _convert.file_name(path)
    fill = _convert.byte(fill, "fill")
    first = None if first is None else _convert.address(first, "first")
    last = None if last is None else _convert.address(last, "last")
    if first is not None and last is not None:
        if last < first:
            # The library refuses it without opening the file.
            raise _error(library.readhexfiletobuffer(name, None, first, last, None, None), path)
        # The library's read of the window opens the file once already, and
        # takes less time and memory than an image and its copy
        # (bench/python_bench.py, 46 MB of HEX: 20 ms and 31 MB against
        # 32 ms and 47 MB).
        return _read_window(path, name, first, last, fill)
    if _image_library.library is not None:
        with _image_library.Reading(name) as reading:
            image = _read_image(reading, path, name, first, last, fill)
        if image is not None:
            return image
    return _read_scanning(path, name, first, last, fill)


def _read_image(reading, path, name, first, last, fill):
    """read of a window with a bound left None, over an image of the whole
    file, read once; None when only the main library's own reads give the
    answer."""
    if reading.code in (_image_library.CANNOT_OPEN, _image_library.CANNOT_READ):
        raise _error(OPEN_FAILED, path)
    if reading.code != _image_library.OK:
        return None  # no memory for the image: the window alone may fit
    bounds = reading.bounds(0, _TOP)
    if bounds is None:
        raise _error(NO_DATA, path)
    first = bounds[0] if first is None else first
    last = bounds[1] if last is None else last
    if last < first:
        raise _error(library.readhexfiletobuffer(name, None, first, last, None, None), path)
    if reading.data_cut_short() and (first, last) != (0, _TOP):
        # A window that begins inside such a record, after the pair that
        # ends its data, reads the record's pairs past it; the image has
        # none of them. Only the library's own read of the window says
        # what it stores.
        return _read_window(path, name, first, last, fill)
    bounds = reading.bounds(first, last)
    if bounds is None:
        raise _error(NO_DATA, path)
    return Window(first, last, bounds[0], bounds[1], reading.copy(first, last, fill))


def _read_scanning(path, name, first, last, fill):
    """read through the main library alone: a scan for the file's range
    where a bound is left None, then the read of the window."""
    if first is None or last is None:
        result, lowest, highest = _range(name)
        if result != OK:
            raise _error(result, path)
        first = lowest if first is None else first
        last = highest if last is None else last
    if last < first:
        # The library refuses it without opening the file.
        raise _error(library.readhexfiletobuffer(name, None, first, last, None, None), path)
    return _read_window(path, name, first, last, fill)


def _read_window(path, name, first, last, fill):
    data = bytearray((fill,)) * (last - first + 1)
    lowest = ctypes.c_uint32()
    highest = ctypes.c_uint32()
    buffer = (ctypes.c_uint8 * len(data)).from_buffer(data)
    result = library.readhexfiletobuffer(name, buffer, first, last, ctypes.byref(lowest), ctypes.byref(highest))
    del buffer  # lets data be resized again
    if result != OK:
        raise _error(result, path)
    return Window(first, last, lowest.value, highest.value, data)


def start_address(path: PathLike) -> Optional[int]:
    """The value of the file's last Start Linear (05) or Start Segment (03)
    Address record (03: the segment in the upper, the offset in the lower
    16 bits), or None when it has none."""
    name = _convert.file_name(path)
    value = ctypes.c_uint32()
    result = library.readhexfilestartaddress(name, ctypes.byref(value))
    if result == NO_DATA:
        return None
    if result != OK:
        raise _error(result, path)
    return value.value


def _sum(function, path, first, last):
    name = _convert.file_name(path)
    first = _convert.address(first, "first")
    last = _convert.address(last, "last")
    total = function(name, first, last)
    if total == 0:
        # A file the sums cannot read gives 0 too; the start-address reader
        # tells the cases apart, as the tarvek command does (which asks it
        # every time: a sum other than 0 shows the file was read).
        ignored = ctypes.c_uint32()
        result = library.readhexfilestartaddress(name, ctypes.byref(ignored))
        if result in (OPEN_FAILED, INTERNAL_ERROR):
            raise _error(result, path)
    return total


def checksum(path: PathLike, first: int, last: int) -> int:
    """The library's byte sum of the image over first..last, modulo 2**32
    (readhexfilechecksum: 64 KiB pieces, undefined bytes of a piece with
    data as 0xFF; last < first in another 64 KiB block runs up through
    0xFFFFFFFF and on from 0, in the same block it sums to 0). Raises
    HexFileError for a file it cannot read."""
    return _sum(library.readhexfilechecksum, path, first, last)


def checksum32(path: PathLike, first: int, last: int) -> int:
    """As checksum, summing big-endian 32-bit words (readhexfilechecksum32)."""
    return _sum(library.readhexfilechecksum32, path, first, last)


def write_calls(start: int, count: int) -> List[Tuple[int, int, int]]:
    """The writer's (offset, start, end) calls that write exactly the count
    bytes at start: the split that writehexfilefrombuffer's contract in
    tarvek.h gives, as the image library beside the main library makes it
    for the tarvek command too (image/writer_calls.h). Empty when fewer than
    16 bytes end at 0xFFFFFFFF."""
    if _image_library.library is None:
        raise HexFileError(0, None, f"the image library {_image_library.file_path()} is missing: "
                                    "exact appends plan their calls with it")
    words = (ctypes.c_uint32 * 9)()
    calls = ctypes.c_uint32()
    code = _image_library.library.tarvek_image_writer_calls(start, count, words, ctypes.byref(calls))
    if code != _image_library.OK:
        raise ValueError(f"no run of {count} bytes at 0x{start:08X}")
    return [(words[3 * index], words[3 * index + 1], words[3 * index + 2]) for index in range(calls.value)]


def append(path: PathLike, data: BytesLike, start: int, fill: int = 0xFF) -> None:
    """Appends exactly the bytes of data, placed at start, to the file as
    data records (creating it), leaving out records whose bytes all equal
    fill; writes no End Of File record. The file is locked for each of the
    library's calls; the calls of one append are not one step."""
    name = _convert.file_name(path)
    start = _convert.address(start, "start")
    fill = _convert.byte(fill, "fill")
    buffer = _convert.ReadBuffer(data, "data")
    count = buffer.length
    if count == 0:
        raise ValueError("data is empty: nothing to write")
    if count - 1 > _TOP - start:
        raise ValueError(f"{count} bytes at 0x{start:08X} pass the end of the 32-bit address space")
    calls = write_calls(start, count)
    if not calls:
        raise ValueError("fewer than 16 bytes that end at 0xFFFFFFFF cannot be written as records")
    for offset, call_start, call_end in calls:
        if library.writehexfilefrombuffer(name, buffer.at(offset), call_start, call_end, fill) != 0:
            raise HexFileError(1, path, "cannot be appended to (it cannot be opened or written, "
                                        "or it holds an End Of File record)")


def append_start_address(path: PathLike, address: int) -> None:
    """Appends a Start Linear Address record (05) for address to the file."""
    name = _convert.file_name(path)
    address = _convert.address(address, "address")
    if library.writehexfilestartaddress(name, address) != 0:
        raise HexFileError(1, path, "the start address cannot be appended")
