"""tarvek.read over the image library: the file opened once, and the same
Image or the same exception as the main library's scan and window read
(hexfile._read_scanning, the path without the image library)."""
import os
import random
import shutil
import subprocess
import sys
import unittest

import support
import tarvek
from tarvek import _image_library, hexfile


def record(record_type, address, data):
    """One record line with its checksum."""
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + bytes(data)
    return ":" + (body + bytes([-sum(body) & 0xFF])).hex().upper() + "\n"


def linear_base(upper):
    return record(0x04, 0, upper.to_bytes(2, "big"))


END = ":00000001FF\n"

# name: (text, windows); a window is (first, last), None for the file's own.
FIXTURES = {
    "six bytes": (record(0, 0, b"\1\2\3\4\5\6") + END, [(None, None), (0, 7), (2, 3), (3, None), (None, 8)]),
    "two pages and a start": (
        linear_base(0x0800) + record(0, 0x10, b"\xAA\xBB") + record(0, 0xFFFE, b"\xCC\xDD")
        + ":0400000508000101ED\n" + END,
        [(None, None), (0x0800FFFC, 0x0800FFFF), (0x08000011, None), (0x08000000, 0x0800000F)]),
    "a segment base": (
        record(0x02, 0, b"\x10\x00") + record(0, 0x20, b"\x01\x02\x03") + END,
        [(None, None), (0x10020, 0x10021), (0, 0x1001F)]),
    "later data over earlier": (
        record(0, 0x100, b"\1\2\3\4") + record(0, 0x102, b"\xFF\xFF\xFF") + END,
        [(None, None), (0x101, 0x103), (0x104, None)]),
    "0xFF bytes only": (record(0, 0x40, b"\xFF" * 16) + END, [(None, None), (0x3F, 0x50)]),
    "through 0xFFFFFFFF to 0": (
        linear_base(0xFFFF) + record(0, 0xFFFE, b"\x11\x22\x33\x44") + END,
        [(0xFFFFFFF0, None), (None, 0x10), (0xFFFFFFFE, 0xFFFFFFFF), (0, 1)]),
    "a start record only": (":0400000501020304ED\n" + END, [(None, None), (0, 0xFF)]),
    "only an End Of File record": (END, [(None, None), (0, 0xFF)]),
    "no record at all": ("firmware\n\n", [(None, None), (0, 0xFF)]),
    "wrong checksums": (":0400100001020304AA\n" + END, [(None, None), (0x11, 0x12)]),
    "data after the End Of File record": (
        record(0, 0, b"\x01") + END + record(0, 1, b"\x02"), [(None, None), (0, 1)]),
    "blank lines, CR LF and other lines": (
        "\r\n" + record(0, 0x30, b"\x01\x02").replace("\n", "\r\n") + "note\r\n\r\n"
        + record(0, 0x34, b"\x05") + END, [(None, None), (0x31, 0x34)]),
    "a line of 3000 characters": (
        record(0, 0, b"\x01" * 8) + ":" + "0" * 2999 + "\n" + record(0, 8, b"\x02") + END,
        [(None, None), (0, 16)]),
    "a record cut short by the line's end": (
        ":04002000AABB\n" + record(0, 0x24, b"\xCC") + END, [(None, None), (0x21, 0x24), (0x22, None)]),
    # The window of the main library that begins after the pair that is
    # not hex digits stores the record's pairs past it; the image has none.
    "a pair that is no hex digits, then data inside the record": (
        ":04010000ZZ123456E0\n" + record(0, 0x102, b"\xAA") + END,
        [(None, None), (0x102, 0x103), (0x101, None), (0, 0x103)]),
}


def outcome(read, *arguments, **options):
    """What a read gives: the Image's fields and bytes, or the exception."""
    try:
        image = read(*arguments, **options)
    except tarvek.HexFileError as error:
        return ("HexFileError", error.code, error.message, error.path)
    return ("Image", image.first, image.last, image.lowest, image.highest, type(image.data), bytes(image.data))


def read_scanning(path, first=None, last=None, fill=0xFF):
    """tarvek.read as it is without the image library."""
    return hexfile._read_scanning(path, hexfile._convert.file_name(path), first, last, fill)


def random_file(seed):
    """Records at a few bases, some of them damaged, and a start record."""
    chooser = random.Random(seed)
    lines = []
    for _ in range(chooser.randrange(1, 40)):
        kind = chooser.random()
        if kind < 0.1:
            lines.append(linear_base(chooser.choice((0, 1, 2))))
        elif kind < 0.15:
            lines.append(record(0x02, 0, chooser.choice((0, 0x1000)).to_bytes(2, "big")))
        elif kind < 0.2:
            lines.append(record(chooser.choice((3, 5)), 0, chooser.randbytes(4)))
        else:
            line = record(0, chooser.randrange(0, 0x400), chooser.randbytes(chooser.randrange(0, 33)))
            damage = chooser.random()
            if damage < 0.05:
                line = line[:chooser.randrange(1, len(line))] + "\n"
            elif damage < 0.1:
                at = chooser.randrange(9, len(line) - 1)
                line = line[:at] + "G" + line[at + 1:]
            elif damage < 0.15:
                line = line[:-3] + "00\n"
            lines.append(line)
    if chooser.random() < 0.8:
        lines.append(END)
    return "".join(lines)


@unittest.skipIf(_image_library.library is None, "no image library beside the main library")
class SameResultAsTheScan(support.TemporaryFolder):
    def assert_same(self, path, windows, fills=(0xFF,)):
        for first, last in windows:
            for fill in fills:
                with self.subTest(window=(first, last), fill=fill):
                    self.assertEqual(outcome(tarvek.read, path, first, last, fill=fill),
                                     outcome(read_scanning, path, first, last, fill))

    def test_fixtures(self):
        for name, (text, windows) in FIXTURES.items():
            with self.subTest(fixture=name):
                path = self.write_text("fixture.hex", text)
                self.assert_same(path, windows, fills=(0xFF, 0x00))

    def test_failures_before_any_read(self):
        six = self.write_text("six.hex", FIXTURES["six bytes"][0])
        missing = self.path("missing.hex")
        for path, first, last in ((missing, None, None), (missing, 0, 5), (missing, 5, 4), (six, 5, 4),
                                  (self.folder, None, None), ("", 0, 1)):
            with self.subTest(path=path, window=(first, last)):
                self.assertEqual(outcome(tarvek.read, path, first, last), outcome(read_scanning, path, first, last))

    def test_generated_files(self):
        for seed in range(60):
            with self.subTest(seed=seed):
                path = self.write_text("generated.hex", random_file(seed))
                chooser = random.Random(seed)
                windows = [(None, None), (chooser.randrange(0x400), None), (None, chooser.randrange(0x400))]
                for _ in range(3):
                    first = chooser.randrange(0x30000)
                    windows.append((first, first + chooser.randrange(0x800)))
                self.assert_same(path, windows)

    def test_corpus_in_place(self):
        for path in support.corpus_files():
            with self.subTest(file=os.path.basename(path)):
                lowest, highest = tarvek.address_range(path)
                middle = lowest + (highest - lowest) // 2
                windows = [(lowest, min(highest, lowest + 0xFFF)), (max(lowest, highest - 0xFFF), highest),
                           (middle, min(highest, middle + 0x10000))]
                if highest - lowest < 1 << 24:
                    windows.append((None, None))
                self.assert_same(path, windows)


@unittest.skipIf(shutil.which("strace") is None, "strace is not installed")
@unittest.skipIf(_image_library.library is None, "no image library beside the main library")
class OpenedOnce(support.TemporaryFolder):
    """The opens of the file in a process that reads it, as strace sees them."""

    @classmethod
    def setUpClass(cls):
        probe = subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True, text=True)
        if probe.returncode != 0:  # no ptrace in this container, for one
            raise unittest.SkipTest("strace cannot trace here: " + probe.stderr.strip())

    def opens(self, path, call):
        log = self.path("strace.log")
        script = f"import tarvek; from tarvek import hexfile; ({call})({path!r})"
        subprocess.run(["strace", "-f", "-e", "trace=open,openat", "-o", log, sys.executable, "-B", "-c", script],
                       check=True, capture_output=True)
        with open(log) as lines:
            return sum(1 for line in lines if f'"{path}"' in line and "ENOENT" not in line)

    def test_read_opens_the_file_once(self):
        plain = self.write_text("plain.hex", FIXTURES["two pages and a start"][0])
        cut = self.write_text("cut.hex", FIXTURES["a pair that is no hex digits, then data inside the record"][0])
        cases = [
            ("tarvek.read", plain, 1),
            ("lambda path: tarvek.read(path, 0x08000000, 0x0800FFFF)", plain, 1),
            ("lambda path: tarvek.read(path, 0x08000000)", plain, 1),
            # The case that takes the main library's window read as well.
            ("tarvek.read", cut, 2),
            # The scan and the window read: the count sees both.
            ("lambda path: hexfile._read_scanning(path, path.encode(), None, None, 0xFF)", plain, 2),
        ]
        for call, path, expected in cases:
            with self.subTest(call=call, file=os.path.basename(path)):
                self.assertEqual(self.opens(path, call), expected)


@unittest.skipIf(sys.platform == "win32", "the main library's copy is named as natively")
class WithoutTheImageLibrary(support.TemporaryFolder):
    def test_read_falls_back_to_the_scan(self):
        loaded = tarvek._library.loaded_file
        alone = self.path(os.path.basename(loaded))
        shutil.copy(loaded, alone)
        path = self.write_text("plain.hex", FIXTURES["two pages and a start"][0])
        script = ("import sys, tarvek; from tarvek import _image_library; "
                  "print(_image_library.library is None); print(bytes(tarvek.read(sys.argv[1])).hex())")
        environment = dict(os.environ, TARVEK_LIBRARY=alone)
        done = subprocess.run([sys.executable, "-B", "-c", script, path], env=environment, check=True,
                              capture_output=True, text=True)
        self.assertEqual(done.stdout.split(), ["True", bytes(read_scanning(path)).hex()])


if __name__ == "__main__":
    unittest.main()
