"""Intel HEX images, bits and the rest of the Tarvek library, in Python.

The library (libtarvek.so.1, on Windows Tarvek.dll) is loaded through ctypes
on import: the file TARVEK_LIBRARY names if set; else one beside the package;
else the one of the tree the package was installed into; else the system's.
The image library (libtarvek_image.so.1, TarvekImage.dll) is loaded from the
same folder when it is there; read then reads a file once even when it
takes the file's own range (without it, a scan for the range comes first).

    image = tarvek.Image.from_file("firmware.hex")  # the image the tarvek command reads
    image[0x08000100:0x08000104] = b"\x01\x02\x03\x04"
    image.save("patched.hex")

    window = tarvek.read("firmware.hex")           # the file's own range, gaps 0xFF
    print(hex(window.lowest), hex(window.highest), len(window.data))
    tarvek.append("copy.hex", window.data, window.first)
"""
from .bits import (is_between, is_in_range, readhex, readhex2, readhex2_checked, reverse, reverse8,
                   reverse16, reverse16_bytes, reverse32, reverse32_bytes, reverse_bytes, shiftleft,
                   shiftright)
from .errors import (GapError, HexContentError, HexFileError, HexFileNotFoundError, HexFileOSError,
                     MergeConflictError, VerifyError)
from .hexfile import (INTERNAL_ERROR, NO_DATA, OK, OPEN_FAILED, Window, address_range, append,
                      append_start_address, checksum, checksum32, message, read, start_address)
from .image import START_LINEAR, START_SEGMENT, Image, PassedOver, Segment, StartAddress
from .host import (Cursor, ProgressDialog, WaitWindow, disable, enable, get_rand_char, get_rand_int,
                   is_win_nt, is_win_vista, library_path, log_char, log_color, log_message, log_start,
                   log_stop, log_time, memclean, seconds_timer, seconds_timer_no_reset,
                   set_wait_cursor, stop_wait_cursor, version)

# The version of the interface this package declares (TARVEK_VERSION_STRING).
__version__ = "1.2.9.129"

__all__ = [
    # HEX images in memory
    "Image", "Segment", "StartAddress", "PassedOver", "START_LINEAR", "START_SEGMENT",
    # errors
    "HexFileError", "HexFileOSError", "HexFileNotFoundError", "HexContentError", "MergeConflictError",
    "VerifyError", "GapError",
    # HEX files through the main library
    "read", "Window", "address_range", "start_address", "checksum", "checksum32", "append",
    "append_start_address", "message", "OK", "INTERNAL_ERROR", "OPEN_FAILED", "NO_DATA",
    # bits, bytes, words, ranges and hex digits
    "shiftleft", "shiftright", "reverse", "reverse_bytes", "reverse8", "reverse16", "reverse32",
    "reverse16_bytes", "reverse32_bytes", "is_between", "is_in_range", "readhex", "readhex2",
    "readhex2_checked",
    # the library's file, windows, log, timer, random numbers, system queries
    "version", "library_path", "enable", "disable", "WaitWindow", "ProgressDialog", "Cursor",
    "set_wait_cursor", "stop_wait_cursor", "log_start", "log_stop", "log_message", "log_char", "log_time",
    "log_color", "seconds_timer", "seconds_timer_no_reset", "get_rand_char", "get_rand_int", "memclean",
    "is_win_nt", "is_win_vista",
]
