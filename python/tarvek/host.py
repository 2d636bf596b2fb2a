"""The rest of the interface: the library's file and version, the window
switch, wait and progress windows, the wait cursor, the debug log, the
seconds timer, random numbers and the system queries.

Windows are objects here, not raw pointers: a closed one cannot be passed
to the library again, and one is used only on the thread that made it, as
the library requires. The window switch, the windows, the debug log and the
timer keep state without locks in the library, which serves one thread at
a time there: those calls take the package's lock. Natively the library has no
windows and these work on stand-ins that show nothing.
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Union

from . import _convert
from ._library import library

# Characters of GetTarvekDllPath's buffer (TARVEK_DLL_PATH_SIZE).
PATH_SIZE = 260

_one_thread = threading.RLock()


def _serialised(function):
    """function, called by one thread at a time."""
    def call(*arguments):
        with _one_thread:
            return function(*arguments)
    call.__name__ = getattr(function, "__name__", "call")
    return call


_enable = _serialised(library.Tarvek_Enable)
_disable = _serialised(library.Tarvek_Disable)
_log_start = _serialised(library.LogStart)
_log_stop = _serialised(library.LogStop)
_log_message = _serialised(library.LogMessage)
_log_char = _serialised(library.LogChar)
_log_time = _serialised(library.LogTime)
_log_color = _serialised(library.LogColor)
_seconds_timer = _serialised(library.Seconds_Timer)
_seconds_timer_no_reset = _serialised(library.Seconds_Timer_NoReset)
_wait_window_create = _serialised(library.WaitWindow_Create)
_wait_window_close = _serialised(library.WaitWindow_Close)
_progress_create = _serialised(library.ProgBar_Create)
_progress_set_state = _serialised(library.ProgBar_SetState)
_progress_check_cancel = _serialised(library.ProgBar_CheckCancel)
_progress_close = _serialised(library.ProgBar_Close)
_set_wait_cursor = _serialised(library.SetWaitCursor)
_stop_wait_cursor = _serialised(library.StopWaitCursor)


def library_path() -> str:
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


def version() -> str:
    """The version of the loaded library file, as `tarvek version` reports it:
    the DLL's version block, natively the shared object's real file name
    (libtarvek.so.1.2.9.129)."""
    path = library_path()
    if sys.platform == "win32":
        return _windows_file_version(path)
    name = os.path.realpath(path)
    at = name.rfind(".so.")
    return "unknown" if at < 0 else name[at + 4:]


def enable() -> None:
    """Lets WaitWindow and ProgressDialog make windows (off at load)."""
    _enable()


def disable() -> None:
    _disable()


class _Window:
    """A window of the library's, from its creation until close()."""

    _close = None

    def __init__(self, handle):
        self._handle = handle
        self._thread = threading.get_ident()

    def _own(self):
        """The window's handle (None: no window), on its own thread only."""
        if self._handle is not None and threading.get_ident() != self._thread:
            raise RuntimeError("a window is used only on the thread that created it")
        return self._handle

    def __bool__(self):
        """False for "no window": switched off, closed, or none could be made."""
        return self._handle is not None

    def close(self):
        """Destroys the window; later calls on it do nothing."""
        handle = self._own()
        self._handle = None
        if handle is not None:
            type(self)._close(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class WaitWindow(_Window):
    """A modeless wait window showing text ("Please wait..." by default)."""

    _close = staticmethod(_wait_window_close)

    def __init__(self, text: Union[None, str, bytes] = None) -> None:
        super().__init__(_wait_window_create(_convert.text(text, "text", optional=True)))


class ProgressDialog(_Window):
    """A modeless progress dialog with text, a bar of 0..100 and a Cancel
    button that shows from the first check_cancel()."""

    _close = staticmethod(_progress_close)

    def __init__(self, text=None):
        super().__init__(_progress_create(_convert.text(text, "text", optional=True)))

    def set_state(self, position: int) -> None:
        """Moves the bar to position (outside 0..100 it shows the nearer end)."""
        position = _convert.signed32(position, "position")
        handle = self._own()
        if handle is not None:
            _progress_set_state(handle, position)

    def check_cancel(self) -> bool:
        """Dispatches at most one waiting message; True once Cancel was clicked."""
        handle = self._own()
        return handle is not None and _progress_check_cancel(handle) != 0


class Cursor:
    """A cursor that set_wait_cursor() replaced, for stop_wait_cursor()."""

    __slots__ = ("_handle",)

    def __init__(self, handle):
        self._handle = handle


def set_wait_cursor() -> "Cursor":
    """Shows the hourglass; returns the cursor it replaced."""
    return Cursor(_set_wait_cursor())


def stop_wait_cursor(cursor: "Cursor") -> None:
    """Makes a cursor from set_wait_cursor() current again (None: no change)."""
    if cursor is None:
        return
    if not isinstance(cursor, Cursor):
        raise TypeError(f"cursor must be a tarvek.Cursor or None, not {type(cursor).__name__}")
    _stop_wait_cursor(cursor._handle)


def log_start() -> None:
    _log_start()


def log_stop() -> None:
    _log_stop()


def log_message(text: Union[str, bytes]) -> None:
    """Writes text to the debug log as it stands (HTML and all) and flushes."""
    _log_message(_convert.text(text, "text", optional=True))


def log_char(character: Union[int, bytes]) -> None:
    """Writes one byte (an int or one byte; a line feed gets a <br/>)."""
    _log_char(_convert.byte(character, "character"))


def log_time() -> None:
    _log_time()


def log_color(colour_name: Union[str, bytes]) -> None:
    _log_color(_convert.text(colour_name, "colour_name", optional=True))


def seconds_timer() -> int:
    """Seconds since the reference time, which becomes now."""
    return _seconds_timer()


def seconds_timer_no_reset() -> int:
    return _seconds_timer_no_reset()


def get_rand_char() -> int:
    """A pseudo-random byte from this thread's generator of the library's."""
    return library.GetRandChar()


def get_rand_int() -> int:
    return library.GetRandInt()


def memclean() -> None:
    """Zeroes 64 KiB of the stack below the caller and a 64 KiB heap block;
    the calling thread needs a little over 64 KiB of free stack."""
    library.memclean()


def is_win_nt() -> bool:
    return library.IsWinNT() != 0


def is_win_vista() -> bool:
    return library.IsWinVista() != 0
