"""tarvek.Image: the image the tarvek command reads, made, read, changed and
saved in Python, held against the command (merge writes the same text),
python3-intelhex and objcopy, and the failures as the exceptions they are."""
import errno
import io
import json
import os
import shutil
import subprocess
import unittest

import support
import tarvek

CLEAN = ":0400100001020304E2\n:02001400AABB85\n:0400000508000100EE\n:00000001FF\n"
# Line 2 has a wrong checksum (taken as it is), line 4 no start code.
DAMAGED = ":0400100001020304E2\n:02001400AABB00\n:00000001FF\nnote\n"


class Making(support.TemporaryFolder):
    def test_a_path_a_file_object_and_the_text_read_alike(self):
        for name, text in (("clean", CLEAN), ("damaged", DAMAGED), ("empty", ""),
                           ("crlf and a byte-order mark", "\ufeff" + CLEAN.replace("\n", "\r\n"))):
            with self.subTest(name):
                path = self.write_text("in.hex", text)
                from_path = tarvek.Image.from_file(path)
                with open(path, "rb") as file:
                    from_object = tarvek.Image.from_file(file)
                from_text = tarvek.Image.from_bytes(self.read_bytes(path))
                for other in (from_object, from_text):
                    self.assertEqual(other, from_path)
                    self.assertEqual(other.passed_over, from_path.passed_over)

    def test_segments_start_and_passed_over_lines(self):
        image = tarvek.Image.from_bytes(CLEAN)
        self.assertEqual(image.segments(), [tarvek.Segment(0x10, 0x15, b"\x01\x02\x03\x04\xAA\xBB")])
        self.assertEqual(image.start_address, tarvek.StartAddress(tarvek.START_LINEAR, 0x08000100))
        self.assertEqual(image.passed_over, [])
        image.verify()
        damaged = tarvek.Image.from_bytes(DAMAGED)
        self.assertEqual([(entry.line, entry.lines, entry.reason) for entry in damaged.passed_over],
                         [(2, 1, "bad_checksum"), (4, 1, "after_end_of_file")])
        with self.assertRaises(tarvek.VerifyError) as raised:
            damaged.verify()
        self.assertIsInstance(raised.exception, ValueError)
        self.assertIn("line 2", str(raised.exception))
        self.assertEqual(len(raised.exception.entries), 2)

    def test_binary_bytes_at_an_address(self):
        image = tarvek.Image.from_binary(b"\x01\x02", 0xFFFFFFFE)
        self.assertEqual(image.segments(), [tarvek.Segment(0xFFFFFFFE, 0xFFFFFFFF, b"\x01\x02")])
        self.assertIsNone(image.start_address)
        with self.assertRaises(ValueError):
            tarvek.Image.from_binary(b"\x01\x02\x03", 0xFFFFFFFE)
        self.assertFalse(tarvek.Image())
        self.assertIsNone(tarvek.Image().lowest)
        path = os.path.join(self.folder, "image.bin")
        with open(path, "wb") as file:
            file.write(b"\xFF\x00")
        self.assertEqual(tarvek.Image.from_file(path, format="bin", address=0x100).segments(),
                         [(0x100, 0x101, b"\xFF\x00")])

    @support.needs_intelhex
    def test_the_corpus_reads_as_intelhex_reads_it(self):
        for path in support.corpus_files()[:8]:
            with self.subTest(os.path.basename(path)):
                image = tarvek.Image.from_file(path)
                theirs = support.intelhex.IntelHex(path)
                their_segments = theirs.segments()
                self.assertEqual([(s.first, s.last + 1) for s in image.segments()], their_segments)
                for first, end in their_segments[:4]:
                    self.assertEqual(image[first:end], theirs.tobinstr(start=first, end=end - 1))


class Indexing(unittest.TestCase):
    def setUp(self):
        self.image = tarvek.Image.from_binary(b"\x01\x02\x03\x04", 0x10)
        self.image[0x20] = 0x09

    def test_reads(self):
        image = self.image
        cases = [
            (lambda: image[0x10], 0x01),
            (lambda: image[0x13], 0x04),
            (lambda: image[0x10:0x14], b"\x01\x02\x03\x04"),
            (lambda: image[0x11:0x11], b""),
            (lambda: image[:0x12], b"\x01\x02"),
            (lambda: image.get(0x12, 0x20, fill=0xEE), b"\x03\x04" + b"\xEE" * 12 + b"\x09"),
            (lambda: image.get(0x00, 0x0F, fill=0), bytes(16)),
            (lambda: 0x20 in image, True),
            (lambda: 0x14 in image, False),
            (lambda: len(image), 5),
            (lambda: (image.lowest, image.highest), (0x10, 0x20)),
        ]
        for index, (read, expected) in enumerate(cases):
            with self.subTest(case=index):
                self.assertEqual(read(), expected)

    def test_gaps_raise_where_the_first_undefined_address_is(self):
        image = self.image
        for read, address in ((lambda: image[0x14], 0x14), (lambda: image[0x12:0x21], 0x14),
                              (lambda: image[0x0F:0x11], 0x0F), (lambda: image.get(0x21, 0x30), 0x21),
                              (lambda: image[0x10:], 0x14)):
            with self.subTest(address=hex(address)):
                with self.assertRaises(tarvek.GapError) as raised:
                    read()
                self.assertEqual(raised.exception.address, address)
                self.assertIsInstance(raised.exception, LookupError)

    def test_writes_later_over_earlier(self):
        image = self.image
        image[0x11:0x13] = b"\xAA\xBB"   # in place
        image[0x14] = 0x05               # joins the first segment
        image[0x1F:] = bytearray(b"\x08")  # joins the second
        image.write(0, memoryview(b"\x07"))
        self.assertEqual(image.segments(), [tarvek.Segment(0, 0, b"\x07"),
                                            tarvek.Segment(0x10, 0x14, b"\x01\xAA\xBB\x04\x05"),
                                            tarvek.Segment(0x1F, 0x20, b"\x08\x09")])

    def test_writes_that_cannot_be_made_change_nothing(self):
        image = self.image
        before = image.segments()
        cases = [
            (lambda: image.__setitem__(0x10, 256), ValueError),
            (lambda: image.__setitem__(slice(0x10, 0x12), b"\x01"), ValueError),
            (lambda: image.__setitem__(slice(0x10, 0x12, 2), b"\x01"), ValueError),
            (lambda: image.write(0xFFFFFFFF, b"\x01\x02"), tarvek.HexContentError),
            (lambda: image.__setitem__(-1, 0), ValueError),
            (lambda: image.__setitem__(0x10, "a"), TypeError),
        ]
        for index, (write, error) in enumerate(cases):
            with self.subTest(case=index):
                with self.assertRaises(error):
                    write()
                self.assertEqual(image.segments(), before)

    def test_start_address_with_its_type(self):
        image = self.image
        for given, expected in ((0x08000100, (5, 0x08000100)), ((3, 0x10000100), (3, 0x10000100)),
                                (tarvek.StartAddress(5, 7), (5, 7)), (None, None)):
            with self.subTest(given=given):
                image.start_address = given
                self.assertEqual(image.start_address, expected)
        self.assertEqual(tarvek.StartAddress(3, 0x10000100).entry_point, 0x10100)
        with self.assertRaises(ValueError):
            image.start_address = (4, 0)


class Merging(unittest.TestCase):
    def test_by_the_overlap_rule(self):
        first = tarvek.Image.from_binary(b"\x01\x01\x01\x01", 0x10)
        first.start_address = 5
        second = tarvek.Image.from_binary(b"\x02\x02", 0x12)
        self.assertEqual(first.merge(second, overlap="first").segments(), [(0x10, 0x13, b"\x01\x01\x01\x01")])
        merged = first.merge(second, overlap="last")
        self.assertEqual(merged.segments(), [(0x10, 0x13, b"\x01\x01\x02\x02")])
        self.assertIsNone(merged.start_address)
        with self.assertRaises(tarvek.MergeConflictError) as raised:
            first.merge(tarvek.Image.from_binary(b"\x01", 0x10), second)
        self.assertIsInstance(raised.exception, ValueError)
        self.assertEqual((raised.exception.address, raised.exception.earlier, raised.exception.later), (0x12, 0, 2))
        with self.assertRaises(ValueError):
            first.merge(second, overlap="newest")
        self.assertEqual(first.copy(), first)


class Saving(support.TemporaryFolder):
    def test_hex_is_the_text_tarvek_merge_writes(self):
        path = self.write_text("in.hex", CLEAN + ":020000040001F9\n:0100000055AA\n")
        for end_of_file, option in ((True, "--end-record"), (False, "--no-end-record")):
            with self.subTest(end_of_file=end_of_file):
                support.run_command("merge", path, "-o", self.path("theirs.hex"), option, "--quiet")
                tarvek.Image.from_file(path).save(self.path("ours.hex"), end_of_file=end_of_file)
                self.assertEqual(self.read_bytes(self.path("ours.hex")), self.read_bytes(self.path("theirs.hex")))

    def test_binary_from_the_lowest_to_the_highest_address(self):
        image = tarvek.Image.from_binary(b"\x01\x02", 0x1000)
        image[0x1005] = 3
        image.save(self.path("out.bin"), format="bin", fill=0xAA)
        self.assertEqual(self.read_bytes(self.path("out.bin")), b"\x01\x02\xAA\xAA\xAA\x03")
        objcopy = shutil.which("objcopy")
        if objcopy:
            image.save(self.path("out.hex"))
            subprocess.run([objcopy, "-I", "ihex", "-O", "binary", "--gap-fill", "0xAA", self.path("out.hex"),
                            self.path("objcopy.bin")], check=True)
            self.assertEqual(self.read_bytes(self.path("objcopy.bin")), self.read_bytes(self.path("out.bin")))

    def test_a_save_replaces_the_file_whole_or_leaves_it(self):
        target = self.write_text("out.hex", "x" * 5000)
        os.chmod(target, 0o640)
        tarvek.Image.from_bytes(CLEAN).save(target)
        self.assertEqual(tarvek.Image.from_file(target), tarvek.Image.from_bytes(CLEAN))
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
        os.mkdir(self.path("folder"))
        with open(self.path("folder/inside"), "w"):
            pass
        with self.assertRaises(OSError):
            tarvek.Image.from_bytes(CLEAN).save(self.path("folder"))
        self.assertEqual(sorted(os.listdir(self.folder)), ["folder", "out.hex"])
        with self.assertRaises(ValueError):
            tarvek.Image().save(self.path("out.x"), format="elf")

    def test_s_records_are_the_text_tarvek_convert_writes_and_read_back(self):
        # A start address that S1 records can carry.
        path = self.write_text("in.hex", CLEAN.replace(":0400000508000100EE", ":040000050000010EE8"))
        for srec_type, header in ((0, None), (1, "hi"), (2, b"boot")):
            with self.subTest(srec_type=srec_type, header=header):
                options = ["--srec-type", str(srec_type)] if srec_type else []
                options += ["--header", header if isinstance(header, str) else header.decode()] if header else []
                support.run_command("convert", path, "-o", self.path("theirs.s19"), "--to", "srec", "--quiet",
                                    *options)
                image = tarvek.Image.from_file(path)
                image.save(self.path("ours.s19"), format="srec", srec_type=srec_type, header=header)
                self.assertEqual(self.read_bytes(self.path("ours.s19")), self.read_bytes(self.path("theirs.s19")))
                back = tarvek.Image.from_file(self.path("ours.s19"))  # told by its first character
                self.assertEqual(back.segments(), image.segments())
                self.assertEqual(back.start_address, image.start_address)
                self.assertEqual(back, tarvek.Image.from_bytes(self.read_bytes(self.path("ours.s19")), format=None))
        image = tarvek.Image.from_binary(b"\x01", 0x10000)
        with self.assertRaises(tarvek.HexContentError):
            image.save(self.path("small.s19"), format="srec", srec_type=1)
        with self.assertRaises(ValueError):
            image.save(self.path("long.s19"), format="srec", header="x" * 253)
        self.assertFalse(os.path.exists(self.path("small.s19")))

    def test_s_record_lines_passed_over_are_named(self):
        image = tarvek.Image.from_bytes("S107001001020304DE\nS105001405060000\nS9030100FB\nnote\n", format="srec")
        self.assertEqual([(entry.line, entry.reason) for entry in image.passed_over],
                         [(2, "bad_checksum"), (4, "after_termination")])
        with self.assertRaises(tarvek.VerifyError):
            image.verify()


class Editing(support.TemporaryFolder):
    """Each edit as the command makes it, the command's output read back."""

    def test_edits_give_the_image_the_commands_write(self):
        path = self.write_text("in.hex", CLEAN + ":0200300011226B\n")
        start = 0x08000100
        cases = [
            ("fill", lambda image: image.fill(0x0E, 0x20, 0x5A), ["fill", path, "0x0E", "0x20", "--value", "0x5A"],
             start),
            ("crop", lambda image: image.crop(0x12, 0x14, 0x30, 0x30), ["crop", path, "0x12", "0x14", "0x30", "0x30"],
             start),
            ("exclude", lambda image: image.exclude(0x11, 0x12), ["exclude", path, "0x11", "0x12"], start),
            # The start address moves with the data, as the command moves it.
            ("offset up", lambda image: image.offset(0x1000), ["offset", path, "0x1000"], start + 0x1000),
            ("offset down", lambda image: image.offset(-0x10), ["offset", path, "-0x10"], start - 0x10),
            ("offset, start kept", lambda image: image.offset(0x1000, keep_start=True),
             ["offset", path, "0x1000", "--keep-start"], start),
        ]
        for name, edit, command, moved_start in cases:
            with self.subTest(name):
                support.run_command(*command, "-o", self.path("theirs.hex"), "--quiet")
                image = tarvek.Image.from_file(path)
                edit(image)
                self.assertEqual(image, tarvek.Image.from_file(self.path("theirs.hex")))
                self.assertEqual(image.start_address, (tarvek.START_LINEAR, moved_start))

    def test_edits_refused_leave_the_image(self):
        image = tarvek.Image.from_binary(b"\x01\x02", 0x10)
        for edit, error in ((lambda: image.offset(-0x11), tarvek.HexContentError),
                            (lambda: image.offset(0xFFFFFFEF), tarvek.HexContentError),
                            (lambda: image.fill(2, 1), tarvek.HexContentError),
                            (lambda: image.crop(1, 2, 3), ValueError),
                            (lambda: image.crop(5, 4), tarvek.HexContentError)):
            with self.assertRaises(error):
                edit()
            self.assertEqual(image.segments(), [(0x10, 0x11, b"\x01\x02")])

    def test_checks_as_the_command_and_the_catalogue(self):
        path = self.write_text("in.hex", CLEAN)
        image = tarvek.Image.from_file(path)
        for algorithm in ("crc32", "crc32c", "crc16-ccitt-false", "crc16-xmodem", "crc16-modbus", "sum8"):
            with self.subTest(algorithm):
                done = support.run_command("crc", path, "0x0E", "0x17", "--algorithm", algorithm, "--json")
                self.assertEqual(image.crc(0x0E, 0x17, algorithm), json.loads(done.stdout)["value"])
        digits = tarvek.Image.from_binary(b"123456789", 0x100)
        self.assertEqual(digits.crc(0x100, 0x108), 0xCBF43926)
        self.assertEqual(digits.crc(0x100, 0x108, "crc16-xmodem", insert=0x200, endian="big"), 0x31C3)
        self.assertEqual(digits[0x200:0x202], b"\x31\xC3")
        with self.assertRaises(ValueError):
            digits.crc(0x100, 0x108, insert=0x105)
        with self.assertRaises(ValueError):
            digits.crc(0x100, 0x108, "md5")


class Failures(support.TemporaryFolder):
    def test_files_that_cannot_be_had_are_os_errors(self):
        os.mkdir(self.path("folder"))
        cases = [
            ("missing", lambda: tarvek.Image.from_file(self.path("missing.hex")), FileNotFoundError, errno.ENOENT),
            ("a folder", lambda: tarvek.Image.from_file(self.path("folder")), OSError, errno.EISDIR),
            ("no folder to save in", lambda: tarvek.Image().save(self.path("none/out.hex")), FileNotFoundError,
             errno.ENOENT),
            ("read of a missing file", lambda: tarvek.read(self.path("missing.hex")), FileNotFoundError,
             errno.ENOENT),
            ("binary image missing", lambda: tarvek.Image.from_file(self.path("missing.bin"), format="bin"),
             FileNotFoundError, errno.ENOENT),
            ("range of a missing file", lambda: tarvek.address_range(self.path("missing.hex")), FileNotFoundError,
             errno.ENOENT),
        ]
        for name, call, error, number in cases:
            with self.subTest(name):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIsInstance(raised.exception, tarvek.HexFileError)
                self.assertEqual(raised.exception.errno, number)
                self.assertTrue(raised.exception.message)
                self.assertIn(raised.exception.message, str(raised.exception))

    def test_a_window_without_data_is_a_value_error(self):
        path = self.write_text("in.hex", CLEAN)
        with self.assertRaises(ValueError) as raised:
            tarvek.read(path, 0x100, 0x200)
        self.assertIsInstance(raised.exception, tarvek.HexFileError)
        self.assertEqual(raised.exception.code, tarvek.NO_DATA)

    def test_arguments_the_interface_cannot_carry(self):
        for call, error in ((lambda: tarvek.Image.from_bytes(12), TypeError),
                            (lambda: tarvek.Image.from_file(io.BytesIO(CLEAN.encode()), format="elf"), ValueError),
                            (lambda: tarvek.Image.from_file(self.path("a\0b")), ValueError),
                            (lambda: tarvek.Image().get(2, 1, fill=0), ValueError)):
            with self.assertRaises(error):
                call()


if __name__ == "__main__":
    unittest.main()
