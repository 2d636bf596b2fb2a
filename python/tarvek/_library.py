"""The library itself: found, loaded, and every export declared.

Each export gets the argument and result types of its pointer type in
include/tarvek.h (tarvek_<name>_fn). ctypes' defaults (int arguments and an
int result) would be wrong for most of them: a uint32_t result would come
back negative, a pointer result cut to 32 bits.
"""
import ctypes
import os
import sys

from ctypes import POINTER, c_char, c_char_p, c_int32, c_uint8, c_uint16, c_uint32, c_void_p

# name: (result, arguments), in the header's order of families.
EXPORTS = {
    # module host
    "GetTarvekDllPath": (None, [POINTER(c_char)]),
    "Tarvek_Enable": (None, []),
    "Tarvek_Disable": (None, []),
    # hex digits
    "readhex": (c_uint8, [c_uint8]),
    "readhex2": (c_uint16, [c_char_p]),
    "readhex2_checked": (c_uint16, [c_char_p]),
    # HEX images: reader and writer
    "readhexfiletobuffer": (c_uint8, [c_char_p, POINTER(c_uint8), c_uint32, c_uint32,
                                      POINTER(c_uint32), POINTER(c_uint32)]),
    "hexfile_errors": (None, [c_int32, POINTER(c_char)]),
    "writehexfilefrombuffer": (c_uint8, [c_char_p, POINTER(c_uint8), c_uint32, c_uint32, c_uint8]),
    "writehexfilestartaddress": (c_uint8, [c_char_p, c_uint32]),
    # HEX images: start address and checksums
    "readhexfilestartaddress": (c_uint8, [c_char_p, POINTER(c_uint32)]),
    "readhexfilechecksum": (c_uint32, [c_char_p, c_uint32, c_uint32]),
    "readhexfilechecksum32": (c_uint32, [c_char_p, c_uint32, c_uint32]),
    # bits, bytes and words
    "shiftleft": (POINTER(c_uint8), [c_uint32, c_uint32, POINTER(c_uint8)]),
    "shiftright": (POINTER(c_uint8), [c_uint32, c_uint32, POINTER(c_uint8)]),
    "reverse": (POINTER(c_uint8), [c_uint32, POINTER(c_uint8)]),
    "reverse_bytes": (None, [c_uint32, POINTER(c_uint8)]),
    "reverse8": (c_uint8, [c_uint8]),
    "reverse16": (c_uint16, [c_uint16]),
    "reverse32": (c_uint32, [c_uint32]),
    "reverse16_bytes": (c_uint16, [c_uint16]),
    "reverse32_bytes": (c_uint32, [c_uint32]),
    "IsBetween": (c_uint8, [c_uint32, c_uint32, c_uint32]),
    "IsInRange": (c_uint8, [c_uint32, c_uint32, c_uint32]),
    # debug log
    "LogStart": (None, []),
    "LogStop": (None, []),
    "LogMessage": (None, [c_char_p]),
    "LogChar": (None, [c_uint8]),
    "LogTime": (None, []),
    "LogColor": (None, [c_char_p]),
    # wait window, wait cursor and progress dialog
    "WaitWindow_Create": (c_void_p, [c_char_p]),
    "WaitWindow_Close": (None, [c_void_p]),
    "SetWaitCursor": (c_void_p, []),
    "StopWaitCursor": (None, [c_void_p]),
    "ProgBar_Create": (c_void_p, [c_char_p]),
    "ProgBar_SetState": (None, [c_void_p, c_int32]),
    "ProgBar_CheckCancel": (c_int32, [c_void_p]),
    "ProgBar_Close": (None, [c_void_p]),
    # timer, random numbers, system queries, stack scrub
    "Seconds_Timer": (c_int32, []),
    "Seconds_Timer_NoReset": (c_int32, []),
    "GetRandChar": (c_uint8, []),
    "GetRandInt": (c_uint32, []),
    "memclean": (None, []),
    "IsWinNT": (c_int32, []),
    "IsWinVista": (c_int32, []),
}

# An explicit library file for this process (the tests name the build's).
LIBRARY_VARIABLE = "TARVEK_LIBRARY"

if sys.platform == "win32":
    LIBRARY_NAME = "Tarvek.dll"
else:
    LIBRARY_NAME = "libtarvek.so.1"


def _installed_file():
    """The library of the tree the package was installed into, or None.

    cmake --install writes _location.py with the path from the package's
    folder to the library's; the source tree has no such file.
    """
    try:
        from . import _location
    except ImportError:
        return None
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), _location.LIBRARY))


def candidates():
    """The files tried, in order: the variable's, one beside the package, the
    installed tree's, then the bare name for the system's loader."""
    found = []
    explicit = os.environ.get(LIBRARY_VARIABLE)
    if explicit:
        return [explicit]
    found.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME))
    installed = _installed_file()
    if installed is not None:
        found.append(installed)
    found.append(LIBRARY_NAME)
    return found


# The candidate the library was loaded from.
loaded_file = None


def _load():
    global loaded_file
    errors = []
    for file in candidates():
        # A path is loaded only where it exists: the system's search applies
        # to the bare name alone.
        if os.path.dirname(file) and not os.path.exists(file):
            errors.append(file + ": no such file")
            continue
        try:
            # cdecl on Windows as natively: CDLL, not WinDLL.
            loaded = ctypes.CDLL(file)
            loaded_file = file
            return loaded
        except OSError as error:
            errors.append(str(error))
    raise ImportError("tarvek: the library cannot be loaded (" + "; ".join(errors) + ")")


def _declare(library):
    for name, (result, arguments) in EXPORTS.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


library = _declare(_load())
