"""A HEX image in memory, the one the tarvek command works on: defined
addresses as segments of bytes, a start record with its type, and what the
reading passed over, line by line. Read, changed and saved through the
image library (libtarvek_image.so.1, TarvekImage.dll), the tools' own code.

    image = tarvek.Image.from_file("firmware.hex")
    image[0x08000100:0x08000104] = b"\\x01\\x02\\x03\\x04"   # a serial number
    image.save("patched.hex")
"""
from __future__ import annotations

import ctypes
import os
import tempfile
from ctypes import POINTER, c_uint8, c_uint32, c_uint64, c_void_p
from typing import IO, Iterable, Iterator, List, NamedTuple, Optional, Union, overload

from . import _convert, _image_library
from ._typing import BytesLike, PathLike
from .errors import GapError, HexContentError, HexFileError, HexFileOSError, MergeConflictError, VerifyError, file_error

START_SEGMENT = 0x03
START_LINEAR = 0x05

_TOP = 0xFFFFFFFF
_FORMATS = ("ihex", "srec", "bin")
_OVERLAPS = {"error": 0, "first": 1, "last": 2}


class Segment(NamedTuple):
    """A run of defined addresses, none defined just before or after it."""
    first: int
    last: int
    data: bytes


class StartAddress(NamedTuple):
    """The start record: type 0x05 (value is EIP) or 0x03 (CS in the upper,
    IP in the lower 16 bits of value)."""
    type: int
    value: int

    @property
    def entry_point(self) -> int:
        """Where the processor starts: CS * 16 + IP for type 0x03."""
        if self.type == START_SEGMENT:
            return ((self.value >> 16) * 16 + (self.value & 0xFFFF)) & _TOP
        return self.value


class PassedOver(NamedTuple):
    """Lines the reading passed over, or took in part, for one reason:
    line is the 1-based number of the first, lines how many in a row."""
    line: int
    lines: int
    reason: str  # a fixed word, as the command's JSON: "bad_checksum"
    text: str    # the same for people


def _library():
    if _image_library.library is None:
        raise ImportError(f"tarvek.Image needs the image library ({_image_library.file_path()}), "
                          "which is not beside the main one")
    return _image_library.library


def _message(code: int) -> str:
    return _convert.decode(_library().tarvek_image_result_message(code))


def _raise_for(code: int, path: Optional[PathLike] = None, creating: bool = False) -> None:
    """Nothing for OK; else the exception that says what failed."""
    if code == _image_library.OK:
        return
    text = _message(code)
    if code in (_image_library.CANNOT_OPEN, _image_library.CANNOT_CREATE):
        raise file_error(code, path, text, creating=creating)
    if code in (_image_library.CANNOT_READ, _image_library.CANNOT_WRITE):
        raise HexFileOSError(code, path, text)
    if code == _image_library.OUT_OF_MEMORY:
        raise MemoryError(text)
    if code in (_image_library.OUT_OF_RANGE, _image_library.BAD_START_TYPE, _image_library.BAD_RANGE,
                _image_library.ADDRESS_TOO_LARGE, _image_library.HEADER_TOO_LONG, _image_library.START_CANNOT_MOVE):
        raise HexContentError(code, path, text)
    raise HexFileError(code, path, text)


class Image:
    """An image: empty when made as Image(); see from_file, from_bytes,
    from_binary. Indexing is by address: image[a] is the byte at a,
    image[first:last + 1] the bytes of that run (a gap raises GapError; get
    takes a fill). Assignment defines bytes, later over earlier."""

    __slots__ = ("_handle", "_path")

    def __init__(self) -> None:
        self._handle = c_void_p()
        self._path: Optional[PathLike] = None
        _raise_for(_library().tarvek_image_create(ctypes.byref(self._handle)))

    @classmethod
    def _adopt(cls, handle: c_void_p, path: Optional[PathLike] = None) -> "Image":
        made = cls.__new__(cls)
        made._handle = handle
        made._path = path
        return made

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle and _image_library.library is not None:
            _image_library.library.tarvek_image_free(handle)
            self._handle = c_void_p()

    # Making images

    @classmethod
    def from_file(cls, source: Union[PathLike, IO[bytes]], format: Optional[str] = None,
                  address: int = 0) -> "Image":
        """Reads a file whole, from a path or a binary file object read to
        its end: Intel HEX ("ihex") or S-records ("srec"), by default as its
        first character says (':' or 'S'; anything else is read as Intel
        HEX, its lines passed over), or a binary image placed at address
        ("bin"). A file that cannot be opened or read raises an OSError
        (FileNotFoundError when it is missing)."""
        _check_format(format, (None,) + _FORMATS)
        if hasattr(source, "read"):
            data = source.read()  # type: ignore[union-attr]
            if format == "bin":
                return cls.from_binary(data, address)
            return cls.from_bytes(data, format=format)
        if format == "bin":
            try:
                with open(source, "rb") as file:  # type: ignore[arg-type]
                    data = file.read()
            except FileNotFoundError:
                raise file_error(_image_library.CANNOT_OPEN, source, _message(_image_library.CANNOT_OPEN)) from None
            return cls.from_binary(data, address)
        name = _convert.file_name(source)
        library = _library()
        if format is None:
            format = "srec" if library.tarvek_image_file_format(name) == _image_library.FORMAT_SREC else "ihex"
        read = library.tarvek_image_read_srec_file if format == "srec" else library.tarvek_image_read_hex_file
        handle = c_void_p()
        _raise_for(read(name, ctypes.byref(handle)), source)
        return cls._adopt(handle, source)

    @classmethod
    def from_bytes(cls, data: Union[BytesLike, str], format: Optional[str] = "ihex") -> "Image":
        """Reads Intel HEX ("ihex") or S-record ("srec") text held in memory
        as the same text read from a file; format None tells them apart by
        the first character, as from_file does."""
        _check_format(format, (None, "ihex", "srec"))
        if isinstance(data, str):
            data = data.encode("latin-1")
        buffer = _convert.ReadBuffer(data, "data")
        library = _library()
        if format is None:
            srec = library.tarvek_image_text_format(buffer.at(0), buffer.length) == _image_library.FORMAT_SREC
            format = "srec" if srec else "ihex"
        read = library.tarvek_image_read_srec_text if format == "srec" else library.tarvek_image_read_hex_text
        handle = c_void_p()
        _raise_for(read(buffer.at(0), buffer.length, ctypes.byref(handle)))
        return cls._adopt(handle)

    @classmethod
    def from_binary(cls, data: BytesLike, address: int = 0) -> "Image":
        """The bytes of data at address, address + 1, ..."""
        made = cls()
        made[address:] = data
        return made

    def copy(self) -> "Image":
        """A new image with the same bytes and start record."""
        copied = self.merge(overlap="first")
        copied.start_address = self.start_address
        return copied

    # Reading

    def segments(self) -> List[Segment]:
        """The segments in rising address order, each with its bytes."""
        return list(self._segments())

    def _segments(self) -> Iterator[Segment]:
        library = _library()
        first = c_uint32()
        last = c_uint32()
        bytes_at = POINTER(c_uint8)()
        for index in range(library.tarvek_image_segment_count(self._handle)):
            library.tarvek_image_segment(self._handle, index, ctypes.byref(first), ctypes.byref(last),
                                         ctypes.byref(bytes_at))
            yield Segment(first.value, last.value, ctypes.string_at(bytes_at, last.value - first.value + 1))

    @property
    def lowest(self) -> Optional[int]:
        """The lowest defined address; None for an empty image."""
        bounds = self._bounds(0, _TOP)
        return None if bounds is None else bounds[0]

    @property
    def highest(self) -> Optional[int]:
        bounds = self._bounds(0, _TOP)
        return None if bounds is None else bounds[1]

    def _bounds(self, first: int, last: int) -> Optional[tuple]:
        lowest = c_uint32()
        highest = c_uint32()
        if not _library().tarvek_image_bounds(self._handle, first, last, ctypes.byref(lowest), ctypes.byref(highest)):
            return None
        return lowest.value, highest.value

    def __len__(self) -> int:
        """How many addresses are defined."""
        return sum(segment.last - segment.first + 1 for segment in self._spans())

    def _spans(self) -> Iterator[Segment]:
        library = _library()
        first = c_uint32()
        last = c_uint32()
        for index in range(library.tarvek_image_segment_count(self._handle)):
            library.tarvek_image_segment(self._handle, index, ctypes.byref(first), ctypes.byref(last), None)
            yield Segment(first.value, last.value, b"")

    def __bool__(self) -> bool:
        return _library().tarvek_image_segment_count(self._handle) > 0

    def __contains__(self, address: object) -> bool:
        if not isinstance(address, int) or isinstance(address, bool) or not 0 <= address <= _TOP:
            return False
        return self._bounds(address, address) is not None

    def get(self, first: int, last: int, fill: Optional[int] = None) -> bytes:
        """The bytes at first..last (both inclusive): fill where none is
        defined, or GapError without a fill."""
        first = _convert.address(first, "first")
        last = _convert.address(last, "last")
        if last < first:
            raise ValueError(f"last (0x{last:08X}) is below first (0x{first:08X})")
        if fill is None:
            self._check_defined(first, last)
            fill_value = 0
        else:
            fill_value = _convert.byte(fill, "fill")
        data = bytearray(last - first + 1)
        buffer = (c_uint8 * len(data)).from_buffer(data)
        _library().tarvek_image_copy(self._handle, first, last, buffer, fill_value)
        del buffer
        return bytes(data)

    def _check_defined(self, first: int, last: int) -> None:
        bounds = self._bounds(first, last)
        if bounds is None or bounds[0] != first:
            raise GapError(first)
        holder = self._segment_holding(first)
        if holder is not None and holder.last < last:
            raise GapError(holder.last + 1)

    def _segment_holding(self, address: int) -> Optional[Segment]:
        for segment in self._spans_around(address):
            if segment.first <= address <= segment.last:
                return segment
        return None

    def _spans_around(self, address: int) -> Iterator[Segment]:
        # Binary search over the segments: a patch of a few bytes in an
        # image of many segments looks at a logarithm of them.
        library = _library()
        count = library.tarvek_image_segment_count(self._handle)
        first = c_uint32()
        last = c_uint32()
        low, high = 0, count
        while low < high:
            middle = (low + high) // 2
            library.tarvek_image_segment(self._handle, middle, ctypes.byref(first), ctypes.byref(last), None)
            if last.value < address:
                low = middle + 1
            else:
                high = middle
        if low < count:
            library.tarvek_image_segment(self._handle, low, ctypes.byref(first), ctypes.byref(last), None)
            yield Segment(first.value, last.value, b"")

    @overload
    def __getitem__(self, key: int) -> int: ...
    @overload
    def __getitem__(self, key: slice) -> bytes: ...

    def __getitem__(self, key: Union[int, slice]) -> Union[int, bytes]:
        if isinstance(key, slice):
            first, end = self._slice_bounds(key)
            if end == first:
                return b""
            return self.get(first, end - 1)
        address = _convert.address(key, "address")
        value = c_uint8()
        if not self.__contains__(address):
            raise GapError(address)
        _library().tarvek_image_copy(self._handle, address, address, ctypes.byref(value), 0)
        return value.value

    def _slice_bounds(self, key: slice, length: Optional[int] = None) -> tuple:
        if key.step not in (None, 1):
            raise ValueError("an address slice takes no step")
        if key.start is None:
            lowest = self.lowest
            if lowest is None:
                raise GapError(0)
            first = lowest
        else:
            first = _convert.address(key.start, "start")
        if key.stop is None:
            if length is not None:
                end = first + length
            else:
                highest = self.highest
                end = first if highest is None or highest < first else highest + 1
        else:
            end = _convert.unsigned(key.stop, 33, "stop")
        if end > _TOP + 1:
            raise ValueError(f"the bytes would reach past 0x{_TOP:08X}")
        if end < first:
            raise ValueError(f"stop (0x{end:X}) is below start (0x{first:08X})")
        return first, end

    # Changing

    def __setitem__(self, key: Union[int, slice], value: Union[int, BytesLike]) -> None:
        if isinstance(key, slice):
            buffer = _convert.ReadBuffer(value, "value")
            first, end = self._slice_bounds(key, buffer.length)
            if end - first != buffer.length:
                raise ValueError(f"{buffer.length} bytes for a run of {end - first} addresses")
            self._write(first, buffer)
            return
        address = _convert.address(key, "address")
        self._write(address, _convert.ReadBuffer(bytes((_convert.byte(value, "value"),)), "value"))

    def _write(self, address: int, buffer: "_convert.ReadBuffer") -> None:
        if buffer.length == 0:
            return
        _raise_for(_library().tarvek_image_write(self._handle, address, buffer.at(0), buffer.length))

    def write(self, address: int, data: BytesLike) -> None:
        """Defines the bytes of data at address, address + 1, ...; refused
        whole (HexContentError) when they would reach past 0xFFFFFFFF."""
        self._write(_convert.address(address, "address"), _convert.ReadBuffer(data, "data"))

    @property
    def start_address(self) -> Optional[StartAddress]:
        """The start record, or None. Set a StartAddress (or a (type,
        value) pair), an int for a Start Linear Address record, or None."""
        value = c_uint32()
        kind = _library().tarvek_image_start(self._handle, ctypes.byref(value))
        return None if kind == 0 else StartAddress(kind, value.value)

    @start_address.setter
    def start_address(self, start: Union[None, int, StartAddress, tuple]) -> None:
        if start is None:
            kind, value = 0, 0
        elif isinstance(start, tuple):
            kind, value = start
            if kind not in (START_SEGMENT, START_LINEAR):
                raise ValueError(f"a start record is of type 0x03 or 0x05, not {kind!r}")
        else:
            kind, value = START_LINEAR, start
        _raise_for(_library().tarvek_image_set_start(self._handle, kind, _convert.address(value, "start address")))

    def merge(self, *others: "Image", overlap: str = "error") -> "Image":
        """A new image of this one's addresses and the others', without a
        start record. Where they define an address with different values,
        overlap says what counts: "error" (MergeConflictError), "first" (the
        earliest image's value) or "last"."""
        if overlap not in _OVERLAPS:
            raise ValueError(f"overlap must be one of {', '.join(_OVERLAPS)}, not {overlap!r}")
        images = (self, *others)
        for other in others:
            if not isinstance(other, Image):
                raise TypeError(f"merge takes images, not {type(other).__name__}")
        handles = (c_void_p * len(images))(*(image._handle.value for image in images))
        merged = c_void_p()
        address, earlier, later = c_uint32(), c_uint32(), c_uint32()
        code = _library().tarvek_image_merge(handles, len(images), _OVERLAPS[overlap], ctypes.byref(merged),
                                              ctypes.byref(address), ctypes.byref(earlier), ctypes.byref(later))
        if code == _image_library.CONFLICT:
            raise MergeConflictError(code, _message(code), address.value, earlier.value, later.value)
        _raise_for(code)
        return Image._adopt(merged)

    def fill(self, first: int, last: int, value: int = 0xFF) -> None:
        """Defines every address of first..last (inclusive) that the image
        does not define as value; the defined ones keep theirs."""
        first = _convert.address(first, "first")
        last = _convert.address(last, "last")
        _raise_for(_library().tarvek_image_fill(self._handle, first, last, _convert.byte(value, "value")))

    def crop(self, first: int, last: int, *more: int) -> None:
        """Keeps only the addresses within first..last (and the further
        pairs of first and last addresses given), in any order."""
        self._edit_by_ranges(_library().tarvek_image_crop, (first, last, *more))

    def exclude(self, first: int, last: int, *more: int) -> None:
        """Keeps every address but those within first..last (and the
        further pairs given)."""
        self._edit_by_ranges(_library().tarvek_image_exclude, (first, last, *more))

    def _edit_by_ranges(self, edit, bounds: tuple) -> None:
        if len(bounds) % 2:
            raise ValueError("ranges are pairs of a first and a last address")
        pairs = (c_uint32 * len(bounds))(*(_convert.address(bound, "range") for bound in bounds))
        _raise_for(edit(self._handle, pairs, len(bounds) // 2))

    def offset(self, delta: int, keep_start: bool = False) -> None:
        """Moves every byte by delta addresses (negative moves down), and the
        start address with them as tarvek offset moves it (type 05 by delta,
        type 03 by its segment, for a delta that is a multiple of 16) unless
        keep_start; refused whole (HexContentError) when a byte or the start
        address would leave 0..0xFFFFFFFF or a type 03 record cannot follow."""
        delta = _convert.unsigned(delta + (1 << 32), 33, "delta") - (1 << 32)
        _raise_for(_library().tarvek_image_offset(self._handle, delta, 0 if keep_start else 1))

    def crc(self, first: int, last: int, algorithm: str = "crc32", fill: int = 0xFF,
            insert: Optional[int] = None, endian: str = "little") -> int:
        """The check of the bytes at first..last (inclusive), fill standing
        in for each undefined address: crc32 (zlib's), crc32c,
        crc16-ccitt-false, crc16-xmodem, crc16-modbus or sum8. With insert,
        the value is also written at that address (4, 2 or 1 bytes, in the
        byte order endian gives), which may not lie in the range."""
        if algorithm not in _image_library.CRC_ALGORITHMS:
            raise ValueError(f"algorithm must be one of {', '.join(_image_library.CRC_ALGORITHMS)}, "
                             f"not {algorithm!r}")
        if endian not in ("little", "big"):
            raise ValueError(f"endian must be little or big, not {endian!r}")
        first = _convert.address(first, "first")
        last = _convert.address(last, "last")
        value = c_uint32()
        width = c_uint32()
        _raise_for(_library().tarvek_image_crc(self._handle, _image_library.CRC_ALGORITHMS[algorithm], first, last,
                                               _convert.byte(fill, "fill"), ctypes.byref(value), ctypes.byref(width)))
        if insert is not None:
            insert = _convert.address(insert, "insert")
            if insert <= last and insert + width.value - 1 >= first:
                raise ValueError(f"the value at 0x{insert:08X} would lie in the range it checks")
            self.write(insert, value.value.to_bytes(width.value, endian))  # type: ignore[arg-type]
        return value.value

    # Saving

    def save(self, path: PathLike, format: str = "ihex", *, end_of_file: bool = True, fill: int = 0xFF,
             header: Union[None, str, BytesLike] = None, srec_type: int = 0) -> None:
        """Writes the image to path as Intel HEX ("ihex": exactly its bytes
        and its start record, an End Of File record unless end_of_file is
        false), S-records ("srec": a header record with header, data records
        of srec_type 1, 2 or 3, else the smallest that holds every address,
        a count record, and with a start address the termination record; a
        type 03 start record as its entry point) or binary ("bin": the bytes
        from the lowest to the highest address, fill in the gaps). The file
        is written beside path under another name and renamed when complete:
        path never holds a part."""
        _check_format(format, _FORMATS)
        if srec_type not in (0, 1, 2, 3):
            raise ValueError(f"srec_type must be 1, 2, 3 or 0 (the smallest), not {srec_type!r}")
        header_bytes = header.encode("latin-1") if isinstance(header, str) else bytes(header or b"")
        fill = _convert.byte(fill, "fill")
        target = os.fspath(path)
        folder = os.path.dirname(os.path.abspath(target))
        try:
            descriptor, partial = tempfile.mkstemp(prefix=".tarvek-", suffix=".part", dir=folder)
        except FileNotFoundError:
            raise file_error(_image_library.CANNOT_CREATE, path, _message(_image_library.CANNOT_CREATE),
                             creating=True) from None
        os.close(descriptor)
        try:
            name = _convert.file_name(partial)
            library = _library()
            if format == "ihex":
                code = library.tarvek_image_save_hex_file(self._handle, name, 1 if end_of_file else 0)
            elif format == "srec":
                header_buffer = _convert.ReadBuffer(header_bytes, "header")
                code = library.tarvek_image_save_srec_file(self._handle, name, srec_type,
                                                           header_buffer.at(0) if header_bytes else None,
                                                           len(header_bytes))
            else:
                code = library.tarvek_image_save_binary_file(self._handle, name, fill)
            _raise_for(code, path, creating=True)
            _give_mode(partial, target)
            os.replace(partial, target)
        except BaseException:
            if os.path.exists(partial):
                os.unlink(partial)
            raise

    # What the reading passed over

    @property
    def passed_over(self) -> List[PassedOver]:
        """The lines the reading passed over or took in part, in line order;
        empty for an image read from a clean file or made in memory."""
        library = _library()
        line = c_uint64()
        lines = c_uint64()
        entries = []
        for index in range(library.tarvek_image_passed_over_count(self._handle)):
            kind = library.tarvek_image_passed_over(self._handle, index, ctypes.byref(line), ctypes.byref(lines))
            entries.append(PassedOver(line.value, lines.value, _convert.decode(library.tarvek_image_reason_name(kind)),
                                      _convert.decode(library.tarvek_image_reason_text(kind))))
        return entries

    def verify(self) -> None:
        """Raises VerifyError (a ValueError) naming the lines the reading
        passed over or took in part, as `tarvek verify` reports them."""
        entries = self.passed_over
        if not entries:
            return
        shown = "; ".join(_describe(entry) for entry in entries[:5])
        more = f"; and {len(entries) - 5} more" if len(entries) > 5 else ""
        raise VerifyError(self._path, entries, f"{sum(e.lines for e in entries)} lines passed over: {shown}{more}")

    def __repr__(self) -> str:
        spans = list(self._spans())
        if not spans:
            return "<tarvek.Image empty>"
        return (f"<tarvek.Image {len(spans)} segment{'s' if len(spans) != 1 else ''} "
                f"0x{spans[0].first:08X}..0x{spans[-1].last:08X}>")

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Image):
            return NotImplemented
        return self.start_address == other.start_address and self.segments() == other.segments()

    __hash__ = None  # type: ignore[assignment]


def _describe(entry: PassedOver) -> str:
    where = f"line {entry.line}" if entry.lines == 1 else f"lines {entry.line}-{entry.line + entry.lines - 1}"
    return f"{where}: {entry.text}"


def _check_format(format: Optional[str], allowed: Iterable[Optional[str]]) -> None:
    allowed = tuple(allowed)
    if format not in allowed:
        raise ValueError(f"format must be one of {', '.join(map(str, allowed))}, not {format!r}")


def _give_mode(partial: str, target: str) -> None:
    """The mode the target has, or a new file would have: mkstemp makes
    files only their owner can read."""
    try:
        mode = os.stat(target).st_mode & 0o7777
    except FileNotFoundError:
        mask = os.umask(0)
        os.umask(mask)
        mode = 0o666 & ~mask
    os.chmod(partial, mode)
