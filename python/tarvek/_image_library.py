"""The image library beside the main one (TarvekImage.dll,
libtarvek_image.so.1): a HEX file read once into the tools' image model.

It is loaded from the folder of the main library this process loaded, and
only from there, so the two always come from the same build. Without it
(library is None) the package reads through the main library alone.
"""
import ctypes
import os
import sys

from ctypes import POINTER, c_char_p, c_int32, c_int64, c_uint8, c_uint32, c_uint64, c_void_p

from . import _convert, _library

if sys.platform == "win32":
    LIBRARY_NAME = "TarvekImage.dll"
else:
    LIBRARY_NAME = "libtarvek_image.so.1"

OK = 0
CANNOT_OPEN = 1
CANNOT_READ = 2
OUT_OF_MEMORY = 3
BAD_ARGUMENT = 4
OUT_OF_RANGE = 5
CANNOT_CREATE = 6
CANNOT_WRITE = 7
CONFLICT = 8
BAD_START_TYPE = 9
BAD_RANGE = 10
ADDRESS_TOO_LARGE = 11
HEADER_TOO_LONG = 12
START_CANNOT_MOVE = 13

FORMAT_UNKNOWN = 0
FORMAT_IHEX = 1
FORMAT_SREC = 2

# The checks of tarvek_image_crc by the names the tarvek command gives them.
CRC_ALGORITHMS = {"crc32": 0, "crc32c": 1, "crc16-ccitt-false": 2, "crc16-xmodem": 3, "crc16-modbus": 4, "sum8": 5}

DATA_CUT_SHORT = 6

# name: (result, arguments), as tarvek_image.h declares them.
EXPORTS = {
    "tarvek_image_read_hex_file": (c_int32, [c_char_p, POINTER(c_void_p)]),
    "tarvek_image_result_message": (c_char_p, [c_int32]),
    "tarvek_image_free": (None, [c_void_p]),
    "tarvek_image_segment_count": (c_uint32, [c_void_p]),
    "tarvek_image_segment": (c_int32, [c_void_p, c_uint32, POINTER(c_uint32), POINTER(c_uint32),
                                       POINTER(POINTER(c_uint8))]),
    "tarvek_image_bounds": (c_int32, [c_void_p, c_uint32, c_uint32, POINTER(c_uint32), POINTER(c_uint32)]),
    "tarvek_image_copy": (c_int32, [c_void_p, c_uint32, c_uint32, POINTER(c_uint8), c_uint8]),
    "tarvek_image_start": (c_uint8, [c_void_p, POINTER(c_uint32)]),
    "tarvek_image_passed_over_lines": (c_uint64, [c_void_p]),
    "tarvek_image_passed_over_count": (c_uint64, [c_void_p]),
    "tarvek_image_passed_over_lines_of": (c_uint64, [c_void_p, c_int32]),
    "tarvek_image_passed_over": (c_int32, [c_void_p, c_uint64, POINTER(c_uint64), POINTER(c_uint64)]),
    "tarvek_image_reason_name": (c_char_p, [c_int32]),
    "tarvek_image_reason_text": (c_char_p, [c_int32]),
    "tarvek_image_read_hex_text": (c_int32, [POINTER(c_uint8), c_uint64, POINTER(c_void_p)]),
    "tarvek_image_create": (c_int32, [POINTER(c_void_p)]),
    "tarvek_image_write": (c_int32, [c_void_p, c_uint32, POINTER(c_uint8), c_uint64]),
    "tarvek_image_set_start": (c_int32, [c_void_p, c_uint8, c_uint32]),
    "tarvek_image_save_hex_file": (c_int32, [c_void_p, c_char_p, c_int32]),
    "tarvek_image_save_binary_file": (c_int32, [c_void_p, c_char_p, c_uint8]),
    "tarvek_image_merge": (c_int32, [POINTER(c_void_p), c_uint32, c_int32, POINTER(c_void_p), POINTER(c_uint32),
                                     POINTER(c_uint32), POINTER(c_uint32)]),
    "tarvek_image_read_srec_file": (c_int32, [c_char_p, POINTER(c_void_p)]),
    "tarvek_image_read_srec_text": (c_int32, [POINTER(c_uint8), c_uint64, POINTER(c_void_p)]),
    "tarvek_image_file_format": (c_int32, [c_char_p]),
    "tarvek_image_text_format": (c_int32, [POINTER(c_uint8), c_uint64]),
    "tarvek_image_save_srec_file": (c_int32, [c_void_p, c_char_p, c_int32, POINTER(c_uint8), c_uint64]),
    "tarvek_image_fill": (c_int32, [c_void_p, c_uint32, c_uint32, c_uint8]),
    "tarvek_image_crop": (c_int32, [c_void_p, POINTER(c_uint32), c_uint32]),
    "tarvek_image_exclude": (c_int32, [c_void_p, POINTER(c_uint32), c_uint32]),
    "tarvek_image_offset": (c_int32, [c_void_p, c_int64, c_int32]),
    "tarvek_image_writer_calls": (c_int32, [c_uint32, c_uint32, POINTER(c_uint32), POINTER(c_uint32)]),
    "tarvek_image_crc": (c_int32, [c_void_p, c_int32, c_uint32, c_uint32, c_uint8, POINTER(c_uint32),
                                   POINTER(c_uint32)]),
}


def _main_library_folder():
    """The folder of the main library as loaded: the file _library loaded
    when it named a path, else where the system's loader found it."""
    if os.path.dirname(_library.loaded_file):
        return os.path.dirname(os.path.abspath(_library.loaded_file))
    path = ctypes.create_string_buffer(260)  # TARVEK_DLL_PATH_SIZE
    _library.library.GetTarvekDllPath(path)
    return os.path.dirname(_convert.decode(path.value))


def file_path():
    """Where the image library is looked for."""
    return os.path.join(_main_library_folder(), LIBRARY_NAME)


def _load():
    path = file_path()
    if not os.path.isfile(path):
        return None
    try:
        loaded = ctypes.CDLL(path)
    except OSError:
        return None
    for name, (result, arguments) in EXPORTS.items():
        function = getattr(loaded, name, None)
        if function is None:  # not the interface this package knows
            return None
        function.restype = result
        function.argtypes = arguments
    return loaded


library = _load()


class Reading:
    """A file read into an image; freed when the with block ends. code is
    the read's result (OK, CANNOT_OPEN, CANNOT_READ, OUT_OF_MEMORY)."""

    def __init__(self, name):
        self.handle = c_void_p()
        self.code = library.tarvek_image_read_hex_file(name, ctypes.byref(self.handle))

    def __enter__(self):
        return self

    def __exit__(self, *ignored):
        library.tarvek_image_free(self.handle)
        self.handle = c_void_p()

    def bounds(self, first, last):
        """(lowest, highest) of the defined addresses in first..last, or None."""
        lowest = c_uint32()
        highest = c_uint32()
        if not library.tarvek_image_bounds(self.handle, first, last, ctypes.byref(lowest), ctypes.byref(highest)):
            return None
        return lowest.value, highest.value

    def data_cut_short(self):
        """Whether a data record's pairs ended before its byte count."""
        return library.tarvek_image_passed_over_lines_of(self.handle, DATA_CUT_SHORT) > 0

    def copy(self, first, last, fill):
        """The bytes of first..last as a bytearray, fill where none is defined."""
        data = bytearray(last - first + 1)
        buffer = (c_uint8 * len(data)).from_buffer(data)
        library.tarvek_image_copy(self.handle, first, last, buffer, fill)
        del buffer  # lets data be resized again
        return data
