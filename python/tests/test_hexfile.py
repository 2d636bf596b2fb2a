"""The HEX services: inline fixtures for the library's rules, the corpus
against the tarvek command's results and against python3-intelhex, and
appends that must give the command's files byte for byte."""
import array
import json
import os
import random
import unittest

import support
import tarvek

# Bytes 01 02 03 04 05 06 at 0..5 (the header's checksum example).
SIX_BYTES = ":06000000010203040506E4\n:00000001FF\n"
# Two bytes at 0x08000010 and two at 0x0800FFFE, a start address.
LINEAR = (":020000040800F2\n:02001000AABB89\n:02FFFE00CCDD56\n"
          ":0400000508000101ED\n:00000001FF\n")


def intelhex_start(start):
    """A python3-intelhex start address as readhexfilestartaddress gives it."""
    if not start:
        return None
    if "EIP" in start:
        return start["EIP"]
    return start["CS"] << 16 | start["IP"]


def pieces(first, last):
    """first..last cut at every 64 KiB boundary, as the checksums cut it; a
    last < first in another block runs through 0xFFFFFFFF."""
    if last < first:
        if first >> 16 == last >> 16:
            return []
        return pieces(first, 0xFFFFFFFF) + pieces(0, last)
    found = []
    while True:
        block_end = first | 0xFFFF
        found.append((first, min(block_end, last)))
        if block_end >= last:
            return found
        first = block_end + 1


def reference_checksums(defined, first, last):
    """(byte sum, word sum) by the header's rule over a {address: byte} map:
    a piece counts only when it holds a defined byte, its holes as 0xFF."""
    byte_sum = word_sum = 0
    blocks = {}
    for address in defined:
        blocks.setdefault(address >> 16, []).append(address)
    for piece_first, piece_last in pieces(first, last):
        if not any(piece_first <= address <= piece_last for address in blocks.get(piece_first >> 16, ())):
            continue
        data = bytes(defined.get(address, 0xFF) for address in range(piece_first, piece_last + 1))
        byte_sum += sum(data)
        data += b"\xFF" * (-len(data) % 4)
        word_sum += sum(int.from_bytes(data[i:i + 4], "big") for i in range(0, len(data), 4))
    return byte_sum & 0xFFFFFFFF, word_sum & 0xFFFFFFFF


class ReadFixtures(support.TemporaryFolder):
    def test_windows_fill_and_bounds(self):
        six = self.write_text("six.hex", SIX_BYTES)
        linear = self.write_text("linear.hex", LINEAR)
        # file, first, last, fill: first, last, lowest, highest, data
        cases = [
            (six, None, None, 0xFF, 0, 5, 0, 5, bytes.fromhex("010203040506")),
            (six, 0, 7, 0xFF, 0, 7, 0, 5, bytes.fromhex("010203040506FFFF")),
            (six, 2, 3, 0xFF, 2, 3, 2, 3, bytes.fromhex("0304")),
            (six, 4, 4, 0xFF, 4, 4, 4, 4, bytes.fromhex("05")),
            (six, 3, None, 0xFF, 3, 5, 3, 5, bytes.fromhex("040506")),
            (six, None, 8, 0x00, 0, 8, 0, 5, bytes.fromhex("010203040506000000")),
            (linear, None, None, 0xFF, 0x08000010, 0x0800FFFF, 0x08000010, 0x0800FFFF, None),
            (linear, 0x0800FFFC, 0x0800FFFF, 0x5A, 0x0800FFFC, 0x0800FFFF, 0x0800FFFE, 0x0800FFFF,
             bytes.fromhex("5A5ACCDD")),
        ]
        for index, (path, first, last, fill, *expected) in enumerate(cases):
            with self.subTest(case=index):
                image = tarvek.read(path, first, last, fill=fill)
                self.assertEqual((image.first, image.last, image.lowest, image.highest), tuple(expected[:4]))
                self.assertIsInstance(image.data, bytearray)
                self.assertEqual(len(image), image.last - image.first + 1)
                if expected[4] is not None:
                    self.assertEqual(bytes(image), expected[4])
        self.assertEqual(tarvek.address_range(linear), (0x08000010, 0x0800FFFF))
        self.assertEqual(tarvek.address_range(linear, 0, 0x08000FFF), (0x08000010, 0x08000011))

    def test_failures_carry_the_library_code_and_message(self):
        six = self.write_text("six.hex", SIX_BYTES)
        empty = self.write_text("empty.hex", ":00000001FF\n")
        cases = [
            (lambda: tarvek.read(self.path("missing.hex")), tarvek.OPEN_FAILED, "Unable to open file for reading."),
            (lambda: tarvek.read(self.folder), tarvek.OPEN_FAILED, "Unable to open file for reading."),
            (lambda: tarvek.read(""), tarvek.OPEN_FAILED, "Unable to open file for reading."),
            (lambda: tarvek.read(empty), tarvek.NO_DATA, "No data in selected range."),
            (lambda: tarvek.read(six, 0x10, 0x20), tarvek.NO_DATA, "No data in selected range."),
            (lambda: tarvek.read(six, 5, 4), tarvek.INTERNAL_ERROR, "Internal error."),
            (lambda: tarvek.address_range(empty), tarvek.NO_DATA, "No data in selected range."),
            (lambda: tarvek.start_address(self.path("missing.hex")), tarvek.OPEN_FAILED,
             "Unable to open file for reading."),
            (lambda: tarvek.start_address(""), tarvek.INTERNAL_ERROR, "Internal error."),
            (lambda: tarvek.checksum(self.path("missing.hex"), 0, 5), tarvek.OPEN_FAILED,
             "Unable to open file for reading."),
            (lambda: tarvek.checksum32(self.folder, 0, 5), tarvek.OPEN_FAILED, "Unable to open file for reading."),
        ]
        for index, (call, code, message) in enumerate(cases):
            with self.subTest(case=index):
                with self.assertRaises(tarvek.HexFileError) as raised:
                    call()
                self.assertEqual((raised.exception.code, raised.exception.message), (code, message))
                self.assertEqual(tarvek.message(code), message)
                self.assertIn(message, str(raised.exception))
        self.assertEqual(tarvek.message(tarvek.OK), "")
        self.assertEqual(tarvek.message(-7), "Internal error.")

    def test_checksums_and_start_address(self):
        six = self.write_text("six.hex", SIX_BYTES)
        linear = self.write_text("linear.hex", LINEAR)
        segment = self.write_text("segment.hex", ":0400000312345678E5\n:00000001FF\n")
        self.assertEqual(tarvek.checksum(six, 0, 7), 0x213)
        self.assertEqual(tarvek.checksum32(six, 0, 5), 0x06090303)
        self.assertEqual(tarvek.checksum(six, 0x10000, 0x1FFFF), 0)
        self.assertEqual(tarvek.start_address(six), None)
        self.assertEqual(tarvek.start_address(linear), 0x08000101)
        self.assertEqual(tarvek.start_address(segment), 0x12345678)

    def test_wrong_arguments_are_python_exceptions(self):
        six = self.write_text("six.hex", SIX_BYTES)
        cases = [
            (lambda: tarvek.read(None), TypeError),
            (lambda: tarvek.read(42), TypeError),
            (lambda: tarvek.read(six + "\0x"), ValueError),
            (lambda: tarvek.read(six, -1, 5), ValueError),
            (lambda: tarvek.read(six, 0, 1 << 32), ValueError),
            (lambda: tarvek.read(six, 0.0, 5), TypeError),
            (lambda: tarvek.read(six, "0", 5), TypeError),
            (lambda: tarvek.read(six, fill=256), ValueError),
            (lambda: tarvek.read(six, fill=True), TypeError),
            (lambda: tarvek.checksum(six, 0, None), TypeError),
            (lambda: tarvek.checksum32(six, 0, -1), ValueError),
            (lambda: tarvek.start_address(b"six\0"), ValueError),
        ]
        for index, (call, exception) in enumerate(cases):
            with self.subTest(case=index):
                self.assertRaises(exception, call)

    def test_paths_as_str_bytes_and_path_objects(self):
        import pathlib
        six = self.write_text("six.hex", SIX_BYTES)
        for path in (six, os.fsencode(six), pathlib.Path(six)):
            with self.subTest(path=repr(path)):
                self.assertEqual(bytes(tarvek.read(path)), bytes.fromhex("010203040506"))


class CorpusAgainstTheCommand(support.TemporaryFolder):
    """The command reports what the library answers: every function gives
    the same on every corpus file."""

    def test_range_start_address_and_checksums(self):
        for path in support.corpus_files():
            with self.subTest(file=os.path.basename(path)):
                info = json.loads(support.run_command("info", "--json", path).stdout)
                lowest, highest = tarvek.address_range(path)
                self.assertEqual((lowest, highest), (info["lowest_address"], info["highest_address"]))
                start = info["start_address"]
                self.assertEqual(tarvek.start_address(path), None if start is None else start["value"])
                self.assertEqual(tarvek.checksum(path, lowest, highest), info["byte_checksum"])
                self.assertEqual(tarvek.checksum32(path, lowest, highest), info["word_checksum"])
                # A range that wraps through 0xFFFFFFFF, and one from the middle.
                middle = (lowest + highest) // 2
                for first, last in ((0xFFFF0000, highest), (middle, highest), (lowest, middle)):
                    sums = json.loads(support.run_command("checksum", path, first, last, "--json").stdout)
                    self.assertEqual(tarvek.checksum(path, first, last), sums["byte_checksum"])
                    self.assertEqual(tarvek.checksum32(path, first, last), sums["word_checksum"])

    def test_images_of_every_segment(self):
        for path in support.corpus_files():
            with self.subTest(file=os.path.basename(path)):
                info = json.loads(support.run_command("info", "--json", path).stdout)
                windows = [(segment["first_address"], segment["last_address"]) for segment in info["segments"]]
                if info["highest_address"] - info["lowest_address"] < 1 << 20:
                    windows.append((None, None))  # the file's own range, where it is small
                for first, last in windows:
                    output = self.path("image.bin")
                    arguments = ["read", path] + ([] if first is None else [first, last])
                    support.run_command(*arguments, "-o", output, "--fill", "0x5A")
                    image = tarvek.read(path, first, last, fill=0x5A)
                    self.assertEqual(bytes(image), self.read_bytes(output), f"window {first}..{last}")


@support.needs_intelhex
class CorpusAgainstIntelHex(unittest.TestCase):
    """python3-intelhex, written by others, reads the same images."""

    def setUp(self):
        self.files = []
        for path in support.corpus_files():
            try:
                self.files.append((path, support.intelhex.IntelHex(path)))
            except support.intelhex.IntelHexError:
                continue  # it refuses some files (two start addresses); the library reads them
        self.assertGreater(len(self.files), 10)

    def test_images_ranges_and_start_addresses(self):
        for path, peer in self.files:
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(tarvek.address_range(path), (peer.minaddr(), peer.maxaddr()))
                self.assertEqual(tarvek.start_address(path), intelhex_start(peer.start_addr))
                for first, end in peer.segments():
                    image = tarvek.read(path, first, end - 1)
                    self.assertEqual(bytes(image), peer.tobinstr(start=first, end=end - 1), f"segment {first:#x}")

    def test_checksums_by_the_header_rule(self):
        for path, peer in self.files:
            with self.subTest(file=os.path.basename(path)):
                defined = peer.todict()
                defined.pop("start_addr", None)
                lowest, highest = peer.minaddr(), peer.maxaddr()
                for first, last in ((lowest, highest), (lowest + 3, highest - 5), (0xFFFFFFF0, lowest + 1)):
                    self.assertEqual((tarvek.checksum(path, first, last), tarvek.checksum32(path, first, last)),
                                     reference_checksums(defined, first, last), f"range {first:#x}..{last:#x}")


class Append(support.TemporaryFolder):
    """tarvek.append against tarvek write --append: the same file."""

    def pair(self, data, start, fill=0xFF, prefix="", start_address=None):
        """The files that Python and the command make from the same prefix."""
        ours = self.write_text("ours.hex", prefix)
        theirs = self.write_text("theirs.hex", prefix)
        image = self.path("image.bin")
        with open(image, "wb") as file:
            file.write(data)
        tarvek.append(ours, data, start, fill=fill)
        extra = [] if start_address is None else ["--start-address", start_address]
        if start_address is not None:
            tarvek.append_start_address(ours, start_address)
        support.run_command("write", image, start, "-o", theirs, "--append", "--fill", fill, *extra)
        return ours, theirs

    def test_same_file_as_the_command(self):
        rng = random.Random(7)
        noise = bytes(rng.randrange(256) for _ in range(300))
        erased = b"\xFF" * 40 + noise[:40] + b"\xFF" * 40
        # data, start, fill, what the file held before
        cases = [(noise[:count], 0x1000, 0xFF, "") for count in (1, 2, 14, 15, 16, 17, 30, 31, 32, 33, 47, 300)]
        cases += [
            (noise[:40], 0xFFF8, 0xFF, ""),                      # across a 64 KiB block
            (noise[:16], 0xFFFFFFF0, 0xFF, ""),                  # ends at the top of memory
            (noise[:31], 0xFFFFFFFF - 30, 0xFF, ""),             # 15 at the top go first
            (noise[:20], 0xFFFFFFFF - 19, 0xFF, ""),
            (erased, 0x08000000, 0xFF, ""),                      # records of fill left out
            (erased, 0x08000000, 0x00, ""),
            (noise[:50], 0x20000, 0xFF, ":020000021000EC\n"),    # a segment base in force
            (noise[:50], 0x0, 0xFF, ":020000040800F2\n:02000000AABB99"),  # no line end, linear base
        ]
        for index, (data, start, fill, prefix) in enumerate(cases):
            with self.subTest(case=index, count=len(data), start=hex(start)):
                ours, theirs = self.pair(data, start, fill, prefix)
                self.assertEqual(self.read_bytes(ours), self.read_bytes(theirs))
                if not prefix and data[:len(erased)] != erased:
                    # Exactly the data, nothing past it.
                    image = tarvek.read(ours)
                    self.assertEqual((image.first, image.last), (start, start + len(data) - 1))
                    self.assertEqual(bytes(image), data)

    def test_with_a_start_address(self):
        ours, theirs = self.pair(bytes(range(64)), 0x08000000, start_address=0x080001C1)
        self.assertEqual(self.read_bytes(ours), self.read_bytes(theirs))
        self.assertEqual(tarvek.start_address(ours), 0x080001C1)

    @support.needs_intelhex
    def test_intelhex_reads_what_was_appended(self):
        data = bytes(random.Random(3).randrange(256) for _ in range(1000))
        path = self.path("out.hex")
        for start in (0x0800FF00, 0x00000010):
            tarvek.append(path, data, start)
        tarvek.append_start_address(path, 0x0800FF01)
        peer = support.intelhex.IntelHex(path)
        self.assertEqual(peer.tobinstr(start=0x0800FF00, size=1000), data)
        self.assertEqual(peer.tobinstr(start=0x10, size=1000), data)
        self.assertEqual(peer.start_addr, {"EIP": 0x0800FF01})
        self.assertEqual(len(peer), 2000)

    def test_every_bytes_like_object(self):
        data = bytes(range(40))
        expected = None
        views = [data, bytearray(data), memoryview(data), memoryview(bytearray(b"xx" + data))[2:],
                 array.array("B", data), memoryview(array.array("H", data[:40])).cast("B")]
        views[-1] = array.array("H")
        views[-1].frombytes(data)
        for index, view in enumerate(views):
            with self.subTest(case=index, kind=type(view).__name__):
                path = self.path(f"out{index}.hex")
                tarvek.append(path, view, 0x100)
                written = self.read_bytes(path)
                expected = written if expected is None else expected
                self.assertEqual(written, expected)

    def test_refusals(self):
        closed = self.write_text("closed.hex", SIX_BYTES)
        before = self.read_bytes(closed)
        with self.assertRaises(tarvek.HexFileError) as raised:
            tarvek.append(closed, b"\x01" * 20, 0x100)
        self.assertEqual(raised.exception.code, 1)
        self.assertEqual(self.read_bytes(closed), before)
        with self.assertRaises(tarvek.HexFileError):
            tarvek.append_start_address(closed, 0)
        self.assertRaises(tarvek.HexFileError, tarvek.append, self.folder, b"\x01", 0)
        self.assertEqual(self.read_bytes(closed), before)

        target = self.path("new.hex")
        cases = [
            (lambda: tarvek.append(target, b"", 0), ValueError),
            (lambda: tarvek.append(target, b"\x01" * 2, 0xFFFFFFFF), ValueError),   # past the top
            (lambda: tarvek.append(target, b"\x01" * 15, 0xFFFFFFF1), ValueError),  # < 16 ending at the top
            (lambda: tarvek.append(target, "text", 0), TypeError),
            (lambda: tarvek.append(target, [1, 2, 3], 0), TypeError),
            (lambda: tarvek.append(target, None, 0), TypeError),
            (lambda: tarvek.append(target, memoryview(bytes(8))[::2], 0), ValueError),
            (lambda: tarvek.append(target, b"\x01", -1), ValueError),
            (lambda: tarvek.append(target, b"\x01", 0, fill=-1), ValueError),
            (lambda: tarvek.append(target, b"\x01", "0"), TypeError),
            (lambda: tarvek.append(None, b"\x01", 0), TypeError),
            (lambda: tarvek.append_start_address(target, 1 << 32), ValueError),
        ]
        for index, (call, exception) in enumerate(cases):
            with self.subTest(case=index):
                self.assertRaises(exception, call)
        self.assertFalse(os.path.exists(target))
        # The command refuses to append the short run at the top as well.
        image = self.path("short.bin")
        with open(image, "wb") as file:
            file.write(b"\x01" * 15)
        self.assertEqual(
            support.run_command("write", image, 0xFFFFFFF1, "-o", target, "--append", check=False).returncode, 1)


if __name__ == "__main__":
    unittest.main()
