"""Every public function with each of its arguments replaced by odd values:
Python exceptions only, never a crash. The calls run in a child process, so
a crash shows as its signal."""
import subprocess
import sys
import tempfile
import textwrap
import unittest

SWEEP = textwrap.dedent(r'''
    import os, sys, tarvek
    folder = sys.argv[1]
    hex_file = os.path.join(folder, "six.hex")
    with open(hex_file, "w") as file:
        file.write(":06000000010203040506E4\n:00000001FF\n")
    out = os.path.join(folder, "out.hex")
    tarvek.enable()
    dialog = tarvek.ProgressDialog("sweep")
    odd = [None, -1, 1 << 32, 1 << 64, -(1 << 31) - 1, 1.5, True, "", "x" * 300, "\0", b"", b"\0",
           bytearray(), memoryview(b""), memoryview(bytes(8))[::2], [], object(), os.sep, folder]
    # function: arguments that it takes
    calls = {
        tarvek.read: (hex_file, 0, 5, 0xFF), tarvek.address_range: (hex_file, 0, 5),
        tarvek.start_address: (hex_file,), tarvek.checksum: (hex_file, 0, 5), tarvek.checksum32: (hex_file, 0, 5),
        tarvek.append: (out, b"\x01" * 20, 0x100, 0xFF), tarvek.append_start_address: (out, 0),
        tarvek.message: (2,),
        tarvek.shiftleft: (bytearray(4), 8, 8), tarvek.shiftright: (bytearray(4), 8, 8),
        tarvek.reverse: (bytearray(4), 16), tarvek.reverse_bytes: (bytearray(4), 4),
        tarvek.reverse8: (1,), tarvek.reverse16: (1,), tarvek.reverse32: (1,), tarvek.reverse16_bytes: (1,),
        tarvek.reverse32_bytes: (1,), tarvek.is_between: (1, 0, 2), tarvek.is_in_range: (1, 0, 2),
        tarvek.readhex: (0x41,), tarvek.readhex2: ("AB",), tarvek.readhex2_checked: ("AB",),
        tarvek.log_message: ("x",), tarvek.log_char: (0x41,), tarvek.log_color: ("red",),
        tarvek.WaitWindow: ("x",), tarvek.ProgressDialog: ("x",), dialog.set_state: (5,),
        tarvek.stop_wait_cursor: (None,),
    }
    expected = (TypeError, ValueError, tarvek.HexFileError)
    unexpected = []
    count = 0
    for function, arguments in calls.items():
        for position in range(len(arguments)):
            for value in odd:
                trial = arguments[:position] + (value,) + arguments[position + 1:]
                count += 1
                try:
                    result = function(*trial)
                    if isinstance(result, tarvek.WaitWindow) or isinstance(result, tarvek.ProgressDialog):
                        result.close()
                except expected:
                    pass
                except Exception as error:
                    unexpected.append(f"{function.__name__}{trial!r}: {error!r}")
    dialog.close()
    tarvek.log_stop()
    print(count)
    print("\n".join(unexpected))
''')


class BadArguments(unittest.TestCase):
    def test_only_python_exceptions(self):
        with tempfile.TemporaryDirectory(prefix="tarvek-python-") as folder:
            done = subprocess.run([sys.executable, "-B", "-c", SWEEP, folder], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        count, *unexpected = done.stdout.splitlines()
        self.assertGreater(int(count), 900)
        self.assertEqual([line for line in unexpected if line], [])


if __name__ == "__main__":
    unittest.main()
