#!/usr/bin/python3
"""Times the range checksums on the 16 MiB image at 0x08000000 against one
image read of the same file, the per-piece method, and srec_cat computing
the same sums, in one run, and prints the ratios.

    run_checksum_peers.py NATIVE_CHECKSUM_BENCH [WIN32_CHECKSUM_BENCH.exe WINE_RUN_SCRIPT]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

IMAGE_START = 0x08000000
IMAGE_END = IMAGE_START + (16 << 20)  # exclusive


def measures(command):
    lines = subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()
    result = {}
    for line in lines:
        name, *values = line.split()
        result[name] = values
    return result


def srec_cat_sum(hex_file, width):
    """srec_cat's sum of the image range with holes as 0xFF, and its best time."""
    command = ["srec_cat", hex_file, "-intel", "-fill", "0xFF", hex(IMAGE_START), hex(IMAGE_END),
               "-Checksum_Positive_Big_Endian", hex(IMAGE_END), "4", str(width),
               "-crop", hex(IMAGE_END), hex(IMAGE_END + 4), "-offset", hex(-IMAGE_END),
               "-o", "-", "-binary"]
    best, value = None, None
    for _ in range(3):
        start = time.perf_counter()
        out = subprocess.run(command, check=True, capture_output=True).stdout
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        value = int.from_bytes(out[:4], "big")
    return best, value


def report(label, m, peers):
    read = float(m["read_image"][0])
    image_range = float(m["checksum_image_range"][0])
    full = float(m["checksum_0_to_ffffffff"][0])
    blocks = int(next(k for k in m if k.startswith("per_piece_")).split("_")[2])
    per_piece = float(m[f"per_piece_{blocks}_blocks"][0])
    per_block = per_piece / blocks
    print(f"\n{label}")
    print(f"  one image read                  {read:8.4f} s")
    print(f"  checksum over the image range   {image_range:8.4f} s  = {image_range / read:5.2f}x the read"
          f"   sum {m['checksum_image_range'][1]}")
    print(f"  checksum32 over the image range {float(m['checksum32_image_range'][0]):8.4f} s"
          f"   sum {m['checksum32_image_range'][1]}")
    print(f"  checksum over 0 .. 0xFFFFFFFF   {full:8.4f} s  = {full / read:5.2f}x the read")
    if "checksum_peak_kib" in m:
        print(f"  memory peak of the checksum     {int(m['checksum_peak_kib'][0]) / 1024:8.1f} MiB")
    small = float(m[f"checksum_{blocks}_blocks"][0])
    print(f"  per-piece method, {blocks} blocks      {per_piece:8.4f} s ({per_block:.4f} s a block),"
          f" one pass {small:.4f} s: {per_piece / small:.0f}x faster;"
          f" sums {m[f'per_piece_{blocks}_blocks'][1]} and {m[f'checksum_{blocks}_blocks'][1]}")
    print(f"  per-piece method extrapolated: image range {per_block * 256:8.1f} s ({per_block * 256 / image_range:.0f}x),"
          f" 0 .. 0xFFFFFFFF {per_block * 65536:8.0f} s ({per_block * 65536 / full:.0f}x)")
    for name, (seconds, value) in peers.items():
        print(f"  {name:30s}  {seconds:8.4f} s   ours is {seconds / image_range:6.2f}x faster   sum 0x{value:08X}")


def report_sparse(label, m):
    full = float(m["sparse_checksum_0_to_ffffffff"][0])
    scan = float(m["sparse_scan"][0])
    key = next(k for k in m if k.startswith("sparse_per_piece_"))
    blocks = int(key.split("_")[3])
    per_block = float(m[key][0]) / blocks
    print(f"\n{label}: 16 bytes in each of the 65536 blocks, then 2 below them (images needed)")
    print(f"  one scan of the file            {scan:8.4f} s")
    print(f"  checksum over 0 .. 0xFFFFFFFF   {full:8.4f} s  = {full / scan:5.1f}x the scan")
    if "sparse_checksum_peak_kib" in m:
        print(f"  memory peak of the checksum     {int(m['sparse_checksum_peak_kib'][0]) / 1024:8.1f} MiB")
    print(f"  per-piece method                {per_block:8.4f} s a block, {per_block * 65536:.0f} s for the space"
          f" ({per_block * 65536 / full:.0f}x)")


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    native = sys.argv[1]
    win32 = sys.argv[2:4] if len(sys.argv) == 4 else None
    work = tempfile.mkdtemp(prefix="tarvek-checksum-bench-")
    try:
        hex_file = os.path.join(work, "image.hex")
        subprocess.run([native, "make", hex_file], check=True)
        print(f"16 MiB image at 0x{IMAGE_START:08X}: {os.path.getsize(hex_file) / 1e6:.1f} MB of HEX text")
        peers = {}
        if shutil.which("srec_cat"):
            peers["srec_cat byte sum"] = srec_cat_sum(hex_file, 1)
            peers["srec_cat word sum"] = srec_cat_sum(hex_file, 4)
        sparse_file = os.path.join(work, "sparse.hex")
        subprocess.run([native, "make-sparse", sparse_file], check=True)
        report("native", measures([native, "time", hex_file]), peers)
        report_sparse("native", measures([native, "time-sparse", sparse_file]))
        if win32:
            exe, wine_run = win32
            to_wine = lambda path: "Z:" + path.replace("/", "\\")
            report("Tarvek.dll under Wine", measures([wine_run, exe, "time", to_wine(hex_file)]), {})
            report_sparse("Tarvek.dll under Wine", measures([wine_run, exe, "time-sparse", to_wine(sparse_file)]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
