"""Bits, bytes, words, ranges and hex digits against models of the header's
definitions; buffers rewritten in place or returned anew, never past their
end."""
import array
import random
import unittest

import tarvek

MASK32 = 0xFFFFFFFF


def bits_of(data):
    """Bit k of a buffer is bit 0x80 >> k % 8 of byte k / 8."""
    return [(data[k // 8] >> (7 - k % 8)) & 1 for k in range(8 * len(data))]


def bytes_of(bits):
    return bytes(sum(bit << (7 - i) for i, bit in enumerate(bits[at:at + 8])) for at in range(0, len(bits), 8))


def model(operation, data, bit_count, distance=0):
    """The header's result: bytes 0..L-1 rewritten, the rest as they were."""
    region = (bit_count + distance) & MASK32 if operation != "reverse" else bit_count
    length = (region + 7) // 8
    source = bits_of(data[:length])
    result = [0] * (8 * length)
    for k in range(min(bit_count, 8 * length)):
        if operation == "shiftleft" and k + distance < 8 * length:
            result[k + distance] = source[k]
        elif operation == "shiftright":
            result[k] = source[k + distance] if k + distance < 8 * length else 0
        elif operation == "reverse":
            result[bit_count - 1 - k] = source[k]
    return bytes_of(result) + bytes(data[length:])


class BitOperations(unittest.TestCase):
    def test_against_the_model(self):
        rng = random.Random(11)
        # operation, bit_count, distance, buffer bytes
        cases = [
            ("shiftleft", 12, 4, 3), ("shiftright", 12, 4, 3), ("reverse", 12, 0, 3),
            ("shiftleft", 0, 0, 1), ("shiftleft", 0, 9, 2), ("shiftright", 5, 0, 1),
            ("shiftleft", 1, 7, 1), ("shiftright", 1, 7, 1), ("reverse", 1, 0, 1), ("reverse", 0, 0, 0),
            ("shiftleft", 61, 3, 9), ("shiftright", 61, 3, 9), ("reverse", 61, 0, 9),
            ("shiftleft", 40000, 13, 5003), ("shiftright", 40000, 13, 5003), ("reverse", 31995, 0, 4000),
            # bit_count + distance wraps: a region of 8 bits
            ("shiftleft", MASK32 - 7, 16, 3), ("shiftright", MASK32 - 7, 16, 3),
        ]
        for index, (operation, bit_count, distance, size) in enumerate(cases):
            with self.subTest(case=index, operation=operation, bit_count=bit_count, distance=distance):
                data = bytes(rng.randrange(256) for _ in range(size + 2))  # 2 bytes past the region
                expected = model(operation, data, bit_count, distance)
                arguments = (bit_count,) if operation == "reverse" else (bit_count, distance)
                function = getattr(tarvek, operation)
                self.assertEqual(function(data, *arguments), expected)
                work = bytearray(data)
                self.assertIs(function(work, *arguments), work)
                self.assertEqual(work, expected)

    def test_header_examples(self):
        self.assertEqual(tarvek.shiftleft(bytes.fromhex("ABCDEF"), 12, 4), bytes.fromhex("0ABCEF"))
        self.assertEqual(tarvek.shiftright(bytes.fromhex("0ABCEF"), 12, 4), bytes.fromhex("ABC0EF"))
        self.assertEqual(tarvek.reverse(b"\x01\x80"), b"\x01\x80")
        self.assertEqual(tarvek.reverse(b"\x0F"), b"\xF0")

    def test_buffers_in_place_or_new(self):
        data = b"\xAB\xCD\xEF"
        self.assertEqual(tarvek.reverse_bytes(data), b"\xEF\xCD\xAB")
        self.assertEqual(data, b"\xAB\xCD\xEF")
        self.assertEqual(tarvek.reverse_bytes(data, 2), b"\xCD\xAB\xEF")
        self.assertEqual(tarvek.reverse_bytes(memoryview(data)), b"\xEF\xCD\xAB")
        # A view of the middle of a buffer: the bytes around it stay.
        whole = bytearray(b"\x11\x22\x33\x44\x55\x66")
        view = memoryview(whole)[1:5]
        self.assertIs(tarvek.reverse_bytes(view), view)
        self.assertEqual(whole, b"\x11\x55\x44\x33\x22\x66")
        tarvek.shiftleft(view, 32, 0)
        self.assertEqual(whole, b"\x11\x55\x44\x33\x22\x66")
        tarvek.shiftleft(memoryview(whole)[1:3], 8, 8)
        self.assertEqual(whole, b"\x11\x00\x55\x33\x22\x66")
        words = array.array("B", b"\x01\x02")
        self.assertIs(tarvek.reverse_bytes(words), words)
        self.assertEqual(words.tobytes(), b"\x02\x01")

    def test_regions_past_the_buffer_are_refused(self):
        work = bytearray(b"\x12\x34")
        cases = [
            (lambda: tarvek.shiftleft(work, 16, 1), ValueError),
            (lambda: tarvek.shiftright(work, 9, 8), ValueError),
            (lambda: tarvek.reverse(work, 17), ValueError),
            (lambda: tarvek.reverse_bytes(work, 3), ValueError),
            (lambda: tarvek.shiftleft(memoryview(work)[:1], 9, 0), ValueError),
            (lambda: tarvek.shiftleft(work, -1, 0), ValueError),
            (lambda: tarvek.shiftleft(work, 1 << 32, 0), ValueError),
            (lambda: tarvek.shiftleft(work, 8, 1.0), TypeError),
            (lambda: tarvek.shiftleft("ab", 8, 0), TypeError),
            (lambda: tarvek.shiftleft(None, 0, 0), TypeError),
            (lambda: tarvek.reverse([1, 2]), TypeError),
            (lambda: tarvek.reverse(memoryview(bytes(4))[::2], 8), ValueError),
        ]
        for index, (call, exception) in enumerate(cases):
            with self.subTest(case=index):
                self.assertRaises(exception, call)
        self.assertEqual(work, b"\x12\x34")


class Words(unittest.TestCase):
    def test_reversed_bits_and_bytes(self):
        for value in (0, 1, 0x80, 0xA5, 0x1234, 0x8000, 0xFFFF, 0x12345678, 0x80000000, MASK32):
            for bits, function in ((8, tarvek.reverse8), (16, tarvek.reverse16), (32, tarvek.reverse32)):
                if value < 1 << bits:
                    with self.subTest(value=hex(value), bits=bits):
                        self.assertEqual(function(value), int(format(value, f"0{bits}b")[::-1], 2))
            for size, function in ((2, tarvek.reverse16_bytes), (4, tarvek.reverse32_bytes)):
                if value < 1 << 8 * size:
                    with self.subTest(value=hex(value), bytes=size):
                        self.assertEqual(function(value), int.from_bytes(value.to_bytes(size, "big"), "little"))

    def test_values_outside_the_width_are_refused(self):
        cases = [(tarvek.reverse8, 256), (tarvek.reverse16, 1 << 16), (tarvek.reverse32, 1 << 32),
                 (tarvek.reverse16_bytes, -1), (tarvek.reverse32_bytes, -1)]
        for function, value in cases:
            with self.subTest(function=function.__name__):
                self.assertRaises(ValueError, function, value)
                self.assertRaises(TypeError, function, "1")

    def test_ranges(self):
        # value, low or start, high or count: IsBetween, IsInRange
        cases = [
            (5, 5, 5, True, True), (4, 5, 9, False, False), (9, 5, 9, True, True), (10, 5, 9, False, True),
            (5, 9, 5, False, False),           # reversed bounds: nothing between
            (5, 5, 0, False, False),           # an empty range
            (MASK32, MASK32 - 1, 2, False, True),  # ends exactly at 0xFFFFFFFF
            (MASK32, MASK32, 2, False, False),  # runs past it: holds nothing
            (0, MASK32, 2, False, False),
        ]
        for index, (value, first, second, between, in_range) in enumerate(cases):
            with self.subTest(case=index):
                self.assertIs(tarvek.is_between(value, first, second), between)
                self.assertIs(tarvek.is_in_range(value, first, second), in_range)
        self.assertRaises(ValueError, tarvek.is_between, -1, 0, 1)
        self.assertRaises(TypeError, tarvek.is_in_range, 0, 0, None)


class HexDigits(unittest.TestCase):
    def test_digits(self):
        for character in range(256):
            text = chr(character)
            expected = int(text, 16) if text in "0123456789abcdefABCDEF" else 0xFF
            with self.subTest(character=character):
                self.assertEqual(tarvek.readhex(character), expected)
        self.assertEqual(tarvek.readhex(b"c"), 12)
        self.assertEqual(tarvek.readhex("F"), 15)
        for wrong, exception in ((256, ValueError), (-1, ValueError), (b"ab", ValueError), (None, TypeError),
                                 ("ab", TypeError)):
            with self.subTest(wrong=wrong):
                self.assertRaises(exception, tarvek.readhex, wrong)

    def test_pairs(self):
        # text, readhex2, readhex2_checked
        cases = [("AB", 0xAB, 0xAB), ("ab7", 0xAB, 0xAB), ("0F", 0x0F, 0x0F), ("", 0xFF, 0), ("7", 0xFF, 7),
                 ("G1", 0xFF, 0xFFFF), ("1G", 0xFF, 0xFFFF), ("FF", 0xFF, 0xFF), (b"C3", 0xC3, 0xC3)]
        for text, pair, checked in cases:
            with self.subTest(text=text):
                self.assertEqual(tarvek.readhex2(text), pair)
                self.assertEqual(tarvek.readhex2_checked(text), checked)
        for function in (tarvek.readhex2, tarvek.readhex2_checked):
            with self.subTest(function=function.__name__):
                self.assertRaises(TypeError, function, None)  # the library must not get null
                self.assertRaises(TypeError, function, 0xAB)
                self.assertRaises(ValueError, function, "A\0B")


if __name__ == "__main__":
    unittest.main()
