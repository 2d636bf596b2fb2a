"""The rest of the interface: the library's file and version, the window
switch, wait and progress windows, the wait cursor, the debug log, the
seconds timer, random numbers and the system queries.

Windows are objects here, not raw pointers: a closed one cannot be passed
to the library again. Natively the library has no windows and these work on
stand-ins that show nothing.
"""
import ctypes
import os
import sys

from . import _convert
from ._library import library

# Characters of GetTarvekDllPath's buffer (TARVEK_DLL_PATH_SIZE).
PATH_SIZE = 260


def library_path():
    """The full path of the library file this process has loaded."""
    path = ctypes.create_string_buffer(PATH_SIZE)
    library.GetTarvekDllPath(path)
    return _convert.decode(path.value)


def _windows_file_version(path):
    version = ctypes.windll.version
    ignored = ctypes.c_uint32()
    size = version.GetFileVersionInfoSizeA(os.fsencode(path), ctypes.byref(ignored))
    if size == 0:
        return "unknown"
    block = ctypes.create_string_buffer(size)
    info = ctypes.c_void_p()
    length = ctypes.c_uint()
    if not version.GetFileVersionInfoA(os.fsencode(path), 0, size, block) or \
            not version.VerQueryValueA(block, b"\\", ctypes.byref(info), ctypes.byref(length)):
        return "unknown"
    # VS_FIXEDFILEINFO: dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, ...
    fields = ctypes.cast(info, ctypes.POINTER(ctypes.c_uint32 * 4)).contents
    return f"{fields[2] >> 16}.{fields[2] & 0xFFFF}.{fields[3] >> 16}.{fields[3] & 0xFFFF}"


def version():
    """The version of the loaded library file, as `tarvek version` reports it:
    the DLL's version block, natively the shared object's real file name
    (libtarvek.so.1.2.9.129)."""
    path = library_path()
    if sys.platform == "win32":
        return _windows_file_version(path)
    name = os.path.realpath(path)
    at = name.rfind(".so.")
    return "unknown" if at < 0 else name[at + 4:]


def enable():
    """Lets WaitWindow and ProgressDialog make windows (off at load)."""
    library.Tarvek_Enable()


def disable():
    library.Tarvek_Disable()


class _Window:
    """A window of the library's, from its creation until close()."""

    _close = None

    def __init__(self, handle):
        self._handle = handle

    def __bool__(self):
        """False for "no window": switched off, closed, or none could be made."""
        return self._handle is not None

    def close(self):
        """Destroys the window; later calls on it do nothing."""
        handle, self._handle = self._handle, None
        if handle is not None:
            type(self)._close(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class WaitWindow(_Window):
    """A modeless wait window showing text ("Please wait..." by default)."""

    _close = staticmethod(library.WaitWindow_Close)

    def __init__(self, text=None):
        super().__init__(library.WaitWindow_Create(_convert.text(text, "text", optional=True)))


class ProgressDialog(_Window):
    """A modeless progress dialog with text, a bar of 0..100 and a Cancel
    button that shows from the first check_cancel()."""

    _close = staticmethod(library.ProgBar_Close)

    def __init__(self, text=None):
        super().__init__(library.ProgBar_Create(_convert.text(text, "text", optional=True)))

    def set_state(self, position):
        """Moves the bar to position (outside 0..100 it shows the nearer end)."""
        position = _convert.signed32(position, "position")
        if self._handle is not None:
            library.ProgBar_SetState(self._handle, position)

    def check_cancel(self):
        """Dispatches at most one waiting message; True once Cancel was clicked."""
        return self._handle is not None and library.ProgBar_CheckCancel(self._handle) != 0


class Cursor:
    """A cursor that set_wait_cursor() replaced, for stop_wait_cursor()."""

    __slots__ = ("_handle",)

    def __init__(self, handle):
        self._handle = handle


def set_wait_cursor():
    """Shows the hourglass; returns the cursor it replaced."""
    return Cursor(library.SetWaitCursor())


def stop_wait_cursor(cursor):
    """Makes a cursor from set_wait_cursor() current again (None: no change)."""
    if cursor is None:
        return
    if not isinstance(cursor, Cursor):
        raise TypeError(f"cursor must be a tarvek.Cursor or None, not {type(cursor).__name__}")
    library.StopWaitCursor(cursor._handle)


def log_start():
    library.LogStart()


def log_stop():
    library.LogStop()


def log_message(text):
    """Writes text to the debug log as it stands (HTML and all) and flushes."""
    library.LogMessage(_convert.text(text, "text", optional=True))


def log_char(character):
    """Writes one byte (an int or one byte; a line feed gets a <br/>)."""
    library.LogChar(_convert.byte(character, "character"))


def log_time():
    library.LogTime()


def log_color(colour_name):
    library.LogColor(_convert.text(colour_name, "colour_name", optional=True))


def seconds_timer():
    """Seconds since the reference time, which becomes now."""
    return library.Seconds_Timer()


def seconds_timer_no_reset():
    return library.Seconds_Timer_NoReset()


def get_rand_char():
    """A pseudo-random byte from this thread's generator of the library's."""
    return library.GetRandChar()


def get_rand_int():
    return library.GetRandInt()


def memclean():
    """Zeroes 64 KiB of the stack below the caller and a 64 KiB heap block."""
    library.memclean()


def is_win_nt():
    return library.IsWinNT() != 0


def is_win_vista():
    return library.IsWinVista() != 0
