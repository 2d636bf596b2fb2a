"""Bits, bytes, words, ranges and hex digits: thin calls of the exports.

The bit operations rewrite a buffer in place, as the exports do: a writable
buffer (bytearray, a writable memoryview) is rewritten and returned; for a
read-only one (bytes) the result comes back as new bytes of the same length.
Their region must lie in the buffer: the library would read and write past
it otherwise, so a shorter buffer is a ValueError.
"""
from __future__ import annotations

import ctypes
from typing import Optional, Union

from . import _convert
from ._library import library
from ._typing import BytesLike


def _region_bytes(bits):
    """Bytes that a region of bits (modulo 2**32, as the library sums) spans."""
    return ((bits & 0xFFFFFFFF) + 7) // 8


def _in_place(function, data, needed, *arguments):
    view = _convert.byte_view(data, "buffer")
    if needed > len(view):
        raise ValueError(f"the region spans {needed} bytes, the buffer holds {len(view)}")
    if view.readonly:
        work = bytearray(view)
        function(*arguments, (ctypes.c_uint8 * len(work)).from_buffer(work))
        return bytes(work)
    function(*arguments, (ctypes.c_uint8 * len(view)).from_buffer(view))
    return data


def shiftleft(buffer: BytesLike, bit_count: int, distance: int) -> BytesLike:
    """Input bit k (k < bit_count) becomes bit k + distance; bits 0 to
    distance - 1 become 0 (bit 0 is the top bit of byte 0)."""
    bit_count = _convert.unsigned(bit_count, 32, "bit_count")
    distance = _convert.unsigned(distance, 32, "distance")
    return _in_place(library.shiftleft, buffer, _region_bytes(bit_count + distance), bit_count, distance)


def shiftright(buffer: BytesLike, bit_count: int, distance: int) -> BytesLike:
    """Input bit k + distance becomes bit k for bit_count bits; the rest of
    the region becomes 0."""
    bit_count = _convert.unsigned(bit_count, 32, "bit_count")
    distance = _convert.unsigned(distance, 32, "distance")
    return _in_place(library.shiftright, buffer, _region_bytes(bit_count + distance), bit_count, distance)


def reverse(buffer: BytesLike, bit_count: Optional[int] = None) -> BytesLike:
    """Input bit k becomes bit bit_count - 1 - k; bit_count defaults to all
    of the buffer's bits."""
    if bit_count is None:
        bit_count = 8 * len(_convert.byte_view(buffer, "buffer"))
    bit_count = _convert.unsigned(bit_count, 32, "bit_count")
    return _in_place(library.reverse, buffer, _region_bytes(bit_count), bit_count)


def reverse_bytes(buffer: BytesLike, byte_count: Optional[int] = None) -> BytesLike:
    """Reverses the order of the first byte_count bytes (all by default)."""
    if byte_count is None:
        byte_count = len(_convert.byte_view(buffer, "buffer"))
    byte_count = _convert.unsigned(byte_count, 32, "byte_count")
    return _in_place(library.reverse_bytes, buffer, byte_count, byte_count)


def reverse8(value: int) -> int:
    return library.reverse8(_convert.unsigned(value, 8, "value"))


def reverse16(value: int) -> int:
    return library.reverse16(_convert.unsigned(value, 16, "value"))


def reverse32(value: int) -> int:
    return library.reverse32(_convert.unsigned(value, 32, "value"))


def reverse16_bytes(value: int) -> int:
    return library.reverse16_bytes(_convert.unsigned(value, 16, "value"))


def reverse32_bytes(value: int) -> int:
    return library.reverse32_bytes(_convert.unsigned(value, 32, "value"))


def is_between(value: int, low: int, high: int) -> int:
    """low <= value <= high (IsBetween)."""
    return library.IsBetween(_convert.address(value, "value"), _convert.address(low, "low"),
                             _convert.address(high, "high")) != 0


def is_in_range(value: int, start: int, count: int) -> int:
    """value in the count values from start, the end taken modulo 2**32
    (IsInRange: a range that runs past 0xFFFFFFFF holds nothing)."""
    return library.IsInRange(_convert.address(value, "value"), _convert.address(start, "start"),
                             _convert.address(count, "count")) != 0


def readhex(character: Union[int, bytes]) -> int:
    """0..15 for a hex digit (an int or one byte), 0xFF for anything else."""
    if isinstance(character, str):
        character = character.encode("latin-1") if len(character) == 1 and ord(character) < 256 else character
    return library.readhex(_convert.byte(character, "character"))


def readhex2(text: Union[str, bytes]) -> int:
    """16 * first + second of the text's first two hex digits; 0xFF when
    either is not a digit or missing (readhex2)."""
    return library.readhex2(_convert.text(text, "text"))


def readhex2_checked(text: Union[str, bytes]) -> int:
    """As readhex2, but 0 for "", the digit for one digit and 0xFFFF when a
    character present is not a digit (readhex2_checked)."""
    return library.readhex2_checked(_convert.text(text, "text"))
