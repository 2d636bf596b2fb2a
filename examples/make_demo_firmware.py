#!/usr/bin/env python3
"""Writes demo-firmware.hex, the example image of the main job: a small
firmware-like image of three segments (a vector table and code, a block of
code that crosses a 64 KiB boundary, and a data table) with a start address,
as standard Intel HEX: 16-byte records, Extended Linear Address records, a
Start Linear Address record and the End Of File record. The bytes come from a
fixed seed, so the file is the same on every run."""
import random
import sys

FLASH = 0x08000000
START = FLASH + 0x1C1  # the reset handler, Thumb bit set


def segments():
    rng = random.Random(8)
    vectors = bytearray()
    vectors += (0x20005000).to_bytes(4, "little")  # initial stack pointer
    vectors += START.to_bytes(4, "little")  # reset vector
    for _ in range(46):
        vectors += (FLASH + 0x1C1 + 2 * rng.randrange(1, 600)).to_bytes(4, "little")
    code = bytes(rng.randrange(256) for _ in range(0x1C0 - len(vectors) + 3000))
    crossing = bytes(rng.randrange(256) for _ in range(0x900))
    table = bytes((i * 37 + 11) & 0xFF for i in range(200))
    return [
        (FLASH, bytes(vectors) + code),
        (FLASH + 0xFB00, crossing),  # runs past 0x08010000
        (FLASH + 0x20000, table),
    ]


def record(address, record_type, data):
    fields = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, record_type]) + data
    checksum = (-sum(fields)) & 0xFF
    return ":" + (fields + bytes([checksum])).hex().upper()


def lines():
    upper = None
    for base, data in segments():
        for offset in range(0, len(data), 16):
            address = base + offset
            if address >> 16 != upper:
                upper = address >> 16
                yield record(0, 0x04, upper.to_bytes(2, "big"))
            yield record(address & 0xFFFF, 0x00, data[offset:offset + 16])
    yield record(0, 0x05, START.to_bytes(4, "big"))
    yield record(0, 0x01, b"")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "demo-firmware.hex"
    with open(out, "w", newline="\r\n") as file:
        for line in lines():
            file.write(line + "\n")
