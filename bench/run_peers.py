#!/usr/bin/python3
"""Times the HEX reader and writer against srec_cat, objcopy and
python3-intelhex on the same 16 MiB image, in one run, and prints ratios.

    run_peers.py NATIVE_HEX_BENCH [WIN32_HEX_BENCH.exe WINE_RUN_SCRIPT]

Our figures are the best of five calls measured inside hex_bench; the peers'
are the best wall time of their whole process (python3-intelhex: one run).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

IMAGE_START = 0x08000000


def best_time(command, runs=3, **kwargs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def our_time(command):
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return float(output.strip().splitlines()[-1])


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    native = sys.argv[1]
    win32 = sys.argv[2:4] if len(sys.argv) == 4 else None
    work = tempfile.mkdtemp(prefix="tarvek-bench-")
    try:
        image = os.path.join(work, "image.bin")
        hex_file = os.path.join(work, "image.hex")
        subprocess.run([native, "image", image], check=True)
        write_native = our_time([native, "write", image, hex_file])
        size = os.path.getsize(hex_file)
        read_native = our_time([native, "read", hex_file])
        print(f"16 MiB image at 0x{IMAGE_START:08X}: {size / 1e6:.1f} MB of HEX text")

        peers_read, peers_write = {}, {}
        peers_read["cat"] = best_time(["cat", hex_file])  # cat FILE > /dev/null
        out_bin = os.path.join(work, "peer.bin")
        out_hex = os.path.join(work, "peer.hex")
        if shutil.which("objcopy"):
            peers_read["objcopy"] = best_time(["objcopy", "-I", "ihex", "-O", "binary", hex_file, out_bin])
            peers_write["objcopy"] = best_time(["objcopy", "-I", "binary", "-O", "ihex",
                                                "--change-addresses", hex(IMAGE_START), image, out_hex])
        if shutil.which("srec_cat"):
            peers_read["srec_cat"] = best_time(["srec_cat", hex_file, "-intel", "-o", out_bin, "-binary"])
            peers_write["srec_cat"] = best_time(["srec_cat", image, "-binary", "-offset", hex(IMAGE_START),
                                                 "-o", out_hex, "-intel"])
        python = "/usr/bin/python3"
        if subprocess.run([python, "-c", "import intelhex"], stderr=subprocess.DEVNULL).returncode == 0:
            peers_read["python3-intelhex"] = best_time(
                [python, "-c", "import intelhex,sys; intelhex.IntelHex(sys.argv[1]).tobinfile(sys.argv[2])",
                 hex_file, out_bin], runs=1)
            peers_write["python3-intelhex"] = best_time(
                [python, "-c", "import intelhex,sys; h=intelhex.IntelHex(); "
                 "h.loadbin(sys.argv[1], offset=int(sys.argv[3])); h.write_hex_file(sys.argv[2])",
                 image, out_hex, str(IMAGE_START)], runs=1)

        print(f"\nreader (native): {read_native:.4f} s, {size / read_native / 1e6:.0f} MB/s")
        for name, seconds in peers_read.items():
            print(f"  {name:18s} {seconds:8.4f} s   ours is {seconds / read_native:7.2f}x faster"
                  if name != "cat" else
                  f"  {name:18s} {seconds:8.4f} s   ours takes {read_native / seconds:5.2f}x its time")
        print(f"\nwriter (native): {write_native:.4f} s")
        for name, seconds in peers_write.items():
            print(f"  {name:18s} {seconds:8.4f} s   ours is {seconds / write_native:7.2f}x faster")

        if win32:
            exe, wine_run = win32
            wine_hex = os.path.join(work, "wine.hex")
            # Wine sees the Unix file system as drive Z:.
            to_wine = lambda path: "Z:" + path.replace("/", "\\")
            write_wine = our_time([wine_run, exe, "write", to_wine(image), to_wine(wine_hex)])
            read_wine = our_time([wine_run, exe, "read", to_wine(wine_hex)])
            print(f"\nTarvek.dll under Wine: reader {read_wine:.4f} s ({read_wine / read_native:.2f}x native), "
                  f"writer {write_wine:.4f} s ({write_wine / write_native:.2f}x native)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
