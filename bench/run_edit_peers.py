#!/usr/bin/python3
"""The image edits of the tarvek command against srec_cat doing the same,
whole process against whole process, on the 16 MiB image: fill (the image's
range and 1 MiB either side, gaps to 0xFF), offset (down to address 0) and
crc (crc32 of the image's range inserted little-endian after it). Each pair
of outputs is compared by srec_cmp, image for image; a job whose images
differ fails the run (exit 1) after the table.

    run_edit_peers.py HEX_BENCH TARVEK [--json FILE]

HEX_BENCH (bench/hex_bench) makes the image. Every figure is the best wall
time of three runs. --json also writes the figures to FILE for
bench/run_all.sh: per job the seconds of each tool (null for srec_cat when
it is not installed) and whether the images agree.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

IMAGE_START = 0x08000000
IMAGE_LAST = IMAGE_START + (16 << 20) - 1
MARGIN = 1 << 20
RUNS = 3


def best_time(command, before):
    best = None
    for _ in range(RUNS):
        before()
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    arguments = sys.argv[1:]
    json_path = None
    if "--json" in arguments:
        at = arguments.index("--json")
        if at + 1 == len(arguments):
            sys.exit(__doc__)
        json_path = arguments[at + 1]
        del arguments[at:at + 2]
    if len(arguments) != 2:
        sys.exit(__doc__)
    hex_bench, tarvek = arguments
    have_srec_cat = shutil.which("srec_cat") is not None and shutil.which("srec_cmp") is not None
    work = tempfile.mkdtemp(prefix="tarvek-edit-bench-")
    try:
        image = os.path.join(work, "image.bin")
        hex_file = os.path.join(work, "image.hex")
        ours = os.path.join(work, "ours.hex")
        theirs = os.path.join(work, "theirs.hex")
        subprocess.run([hex_bench, "image", image], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([tarvek, "write", image, hex(IMAGE_START), "-o", hex_file], check=True,
                       stdout=subprocess.DEVNULL)
        size = os.path.getsize(hex_file)
        first, last, after = hex(IMAGE_START), hex(IMAGE_LAST), hex(IMAGE_LAST + 1)
        fill_first, fill_last = hex(IMAGE_START - MARGIN), hex(IMAGE_LAST + MARGIN)
        jobs = (
            ("fill", f"fill {fill_first}..{fill_last} with 0xFF (16 MiB kept, 2 MiB filled)",
             [tarvek, "fill", hex_file, fill_first, fill_last, "-o", ours, "--quiet"],
             ["srec_cat", hex_file, "-intel", "-fill", "0xFF", fill_first, hex(IMAGE_LAST + MARGIN + 1),
              "-o", theirs, "-intel"]),
            ("offset", f"offset by -{first} (to address 0)",
             [tarvek, "offset", hex_file, "-" + first, "-o", ours, "--quiet"],
             ["srec_cat", hex_file, "-intel", "-offset", "-" + first, "-o", theirs, "-intel"]),
            ("crc", "crc32 of the image's range, inserted little-endian after it",
             [tarvek, "crc", hex_file, first, last, "--insert", after, "--endian", "little", "-o", ours, "--quiet"],
             ["srec_cat", hex_file, "-intel", "-fill", "0xFF", first, after, "-crop", first, after,
              "-crc32-l-e", after, "-o", theirs, "-intel"]),
        )
        figures = {}
        rows = []
        for key, what, our_command, their_command in jobs:
            remove = lambda path: (lambda: os.path.exists(path) and os.remove(path))
            ours_seconds = best_time(our_command, remove(ours))
            theirs_seconds = best_time(their_command, remove(theirs)) if have_srec_cat else None
            same = None
            if have_srec_cat:
                same = subprocess.run(["srec_cmp", ours, "-intel", theirs, "-intel"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL).returncode == 0
            figures[key] = {"tarvek": ours_seconds, "srec_cat": theirs_seconds, "images_equal": same}
            rows.append((what, ours_seconds, theirs_seconds, same))

        load = os.getloadavg()
        print(f"16 MiB image at 0x{IMAGE_START:08X}, {size / 1e6:.1f} MB of HEX; {os.cpu_count()} cores, "
              f"load average {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f}")
        print(f"whole process against whole process, best of {RUNS}; ratio = srec_cat / tarvek\n")
        for what, ours_seconds, theirs_seconds, same in rows:
            if theirs_seconds is None:
                peer = "srec_cat not installed"
            else:
                verdict = "same image" if same else "IMAGES DIFFER"
                peer = f"srec_cat {theirs_seconds:.3f} s ({theirs_seconds / ours_seconds:.1f}x), {verdict}"
            print(f"| {what} | tarvek {ours_seconds:.3f} s | {peer} |")
        if json_path:
            with open(json_path, "w") as output:
                json.dump({"hex_bytes": size, "jobs": figures}, output, indent=1)
        if any(same is False for _, _, _, same in rows):
            sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
