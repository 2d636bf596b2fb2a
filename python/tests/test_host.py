"""The library's file and version, the window stand-ins, the wait cursor,
the debug log, the timer, random numbers and the system queries."""
import os
import pwd
import sys
import threading
import unittest

import support
import tarvek


class ModuleHost(unittest.TestCase):
    def test_the_loaded_file_and_its_version(self):
        path = tarvek.library_path()
        self.assertTrue(os.path.isabs(path))
        self.assertTrue(os.path.samefile(path, os.environ["TARVEK_LIBRARY"]))
        lines = support.run_command("version").stdout.splitlines()
        self.assertIn("version: " + tarvek.version(), lines)


class Windows(unittest.TestCase):
    def tearDown(self):
        tarvek.disable()

    def test_switched_off_there_are_no_windows(self):
        tarvek.disable()
        for window in (tarvek.WaitWindow("text"), tarvek.ProgressDialog()):
            with self.subTest(kind=type(window).__name__):
                self.assertFalse(window)
                window.close()
        dialog = tarvek.ProgressDialog("off")
        dialog.set_state(50)
        self.assertFalse(dialog.check_cancel())

    def test_windows_until_closed(self):
        tarvek.enable()
        with tarvek.WaitWindow("Loading ...") as window:
            self.assertTrue(window)
        self.assertFalse(window)
        window.close()  # a second close passes nothing to the library
        dialog = tarvek.ProgressDialog(None)
        self.assertTrue(dialog)
        for position in (0, 50, 100, -5, 250, 2**31 - 1, -2**31):
            dialog.set_state(position)
        self.assertFalse(dialog.check_cancel())  # nothing can click Cancel natively
        self.assertRaises(ValueError, dialog.set_state, 2**31)
        self.assertRaises(TypeError, dialog.set_state, "50")
        self.assertRaises(TypeError, tarvek.WaitWindow, 5)
        self.assertRaises(ValueError, tarvek.ProgressDialog, "a\0b")
        refused = []

        def from_another_thread():
            try:
                dialog.set_state(1)
            except RuntimeError:
                refused.append(True)

        thread = threading.Thread(target=from_another_thread)
        thread.start()
        thread.join()
        self.assertEqual(refused, [True])  # only the creating thread may use it
        dialog.close()
        dialog.set_state(10)
        self.assertFalse(dialog.check_cancel())

    def test_wait_cursor(self):
        cursor = tarvek.set_wait_cursor()
        self.assertIsInstance(cursor, tarvek.Cursor)
        tarvek.stop_wait_cursor(cursor)
        tarvek.stop_wait_cursor(None)
        self.assertRaises(TypeError, tarvek.stop_wait_cursor, 1234)


class DebugLog(unittest.TestCase):
    def test_what_is_written_reaches_the_file(self):
        log = os.path.join(pwd.getpwuid(os.geteuid()).pw_dir, "_VelmoraLogFile.htm")
        tarvek.log_start()
        tarvek.log_color("maroon")
        tarvek.log_message("<b>from python</b> 100%")
        tarvek.log_char(ord("Q"))
        tarvek.log_char(b"\n")
        tarvek.log_time()
        tarvek.log_message(None)
        tarvek.log_stop()
        with open(log, "rb") as file:
            text = file.read()
        self.assertIn(b"maroon", text)
        self.assertIn(b"<b>from python</b> 100%Q\n<br/>", text)
        for call, exception in ((lambda: tarvek.log_char(256), ValueError), (lambda: tarvek.log_char("Q"), TypeError),
                                (lambda: tarvek.log_message("a\0b"), ValueError),
                                (lambda: tarvek.log_color(1), TypeError)):
            self.assertRaises(exception, call)


class Utilities(unittest.TestCase):
    def test_random_numbers_of_a_new_thread(self):
        tarvek.get_rand_char()  # the first call seeds this thread, not others
        state = 1
        expected = []
        for _ in range(8):
            state = (state * 214013 + 2531011) & 0xFFFFFFFF
            expected.append(((state >> 16) & 0x7FFF) >> 7)
        drawn = []
        thread = threading.Thread(target=lambda: drawn.extend(
            [tarvek.get_rand_char() for _ in range(4)] + [tarvek.get_rand_int()]))
        thread.start()
        thread.join()
        self.assertEqual(drawn[:4], expected[:4])
        self.assertEqual(drawn[4], int.from_bytes(bytes(expected[4:]), "big"))

    def test_timer_and_queries(self):
        self.assertIsInstance(tarvek.seconds_timer(), int)
        self.assertIn(tarvek.seconds_timer_no_reset(), (0, 1))
        tarvek.memclean()
        if sys.platform != "win32":
            self.assertEqual((tarvek.is_win_nt(), tarvek.is_win_vista()), (False, False))


if __name__ == "__main__":
    unittest.main()
