#!/usr/bin/python3
"""The Python package against python3-intelhex: tarvek.read against
intelhex.IntelHex(FILE.hex) and tobinstr of the same range, on the 16 MiB
image at 0x08000000 (46 MB of HEX) that hex_bench makes. Each run is a
process of its own, so its peak memory (ru_maxrss from wait4) is its own:
the best of five for tarvek, one run for python3-intelhex, and a process
that only imports the package, for the interpreter's share. tarvek.read
runs with the bounds given and with the file's own, each over the image
library (the file read once) and over the main library alone (a copy of it
in a folder without the image library: a range scan, then the read).

    python_bench.py BUILD_DIR [--json FILE]   (build/native: bin/hex_bench, bin/libtarvek.so.1)

Then the same job with tarvek.Image and with intelhex.IntelHex, each a
process of its own (best of three for tarvek, one run for intelhex): read
the file, patch 16 bytes at 0x08000100 and 4 at its last address, merge a
4 KiB HEX file at 0x09000000 and save the result as HEX; both results must
hold the same image (read back with tarvek.Image).

Both images must be equal (their SHA-256 is compared). --json also writes
the figures to FILE for bench/run_all.sh (intelhex: null when it is not
installed).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from bench_arguments import take_option

PYTHON = "/usr/bin/python3"
IMAGE_START = 0x08000000
IMAGE_LAST = IMAGE_START + (16 << 20) - 1
PACKAGE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python")

# Each child prints its seconds and the image's digest.
TARVEK_READ = f"""
import hashlib, sys, time, tarvek
start = time.perf_counter()
image = tarvek.read(sys.argv[1], {IMAGE_START}, {IMAGE_LAST})
elapsed = time.perf_counter() - start
print(elapsed, hashlib.sha256(image.data).hexdigest())
"""
TARVEK_READ_OWN_RANGE = """
import hashlib, sys, time, tarvek
start = time.perf_counter()
image = tarvek.read(sys.argv[1])
elapsed = time.perf_counter() - start
print(elapsed, hashlib.sha256(image.data).hexdigest())
"""
TARVEK_IMPORT = "import tarvek; print(0, '-')"
PATCH = "bytes(range(0x30, 0x40))"
TAIL = "b'\\xDE\\xAD\\xBE\\xEF'"
TARVEK_JOB = f"""
import sys, time, tarvek
start = time.perf_counter()
image = tarvek.Image.from_file(sys.argv[1])
image[0x08000100:0x08000110] = {PATCH}
image[{IMAGE_LAST - 3}:{IMAGE_LAST + 1}] = {TAIL}
merged = image.merge(tarvek.Image.from_file(sys.argv[2]), overlap="last")
merged.start_address = image.start_address
merged.save(sys.argv[3])
print(time.perf_counter() - start, '-')
"""
INTELHEX_JOB = f"""
import sys, time, intelhex
start = time.perf_counter()
image = intelhex.IntelHex(sys.argv[1])
image[0x08000100:0x08000110] = list({PATCH})
image[{IMAGE_LAST - 3}:{IMAGE_LAST + 1}] = list({TAIL})
image.merge(intelhex.IntelHex(sys.argv[2]), overlap="replace")
image.write_hex_file(sys.argv[3])
print(time.perf_counter() - start, '-')
"""
SAME_IMAGE = """
import sys, tarvek
first, second = (tarvek.Image.from_file(path) for path in sys.argv[1:3])
print(0, "same" if first.segments() == second.segments() else "different")
"""
INTELHEX_READ = f"""
import hashlib, sys, time, intelhex
start = time.perf_counter()
data = intelhex.IntelHex(sys.argv[1]).tobinstr(start={IMAGE_START}, end={IMAGE_LAST})
elapsed = time.perf_counter() - start
print(elapsed, hashlib.sha256(data).hexdigest())
"""


def child(code, argument, environment):
    """(seconds, digest, peak resident MB) of one process; argument is one
    or a list of them."""
    arguments = argument if isinstance(argument, list) else [argument]
    process = subprocess.Popen([PYTHON, "-B", "-c", code, *arguments], stdout=subprocess.PIPE, env=environment,
                               text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"python_bench: a child failed ({process.returncode})")
    seconds, digest = output.split()
    return float(seconds), digest, usage.ru_maxrss / 1024  # KiB on Linux


def best(code, argument, environment, runs):
    results = [child(code, argument, environment) for _ in range(runs)]
    return min(results, key=lambda result: result[0])


def small_hex_file(path):
    """4 KiB at 0x09000000, data records of 16 bytes after an Extended
    Linear Address record."""
    lines = [":020000040900F1"]
    for offset in range(0, 4096, 16):
        record = [16, offset >> 8, offset & 0xFF, 0] + [(offset + index) & 0xFF for index in range(16)]
        record.append(-sum(record) & 0xFF)
        lines.append(":" + bytes(record).hex().upper())
    with open(path, "w") as file:
        file.write("\n".join(lines + [":00000001FF"]) + "\n")


def job(work, hex_file, environment, have_intelhex, figures):
    """The read, patch, merge and save job on both, and their results held
    against each other."""
    small = os.path.join(work, "small.hex")
    small_hex_file(small)
    ours_out = os.path.join(work, "ours.hex")
    ours = best(TARVEK_JOB, [hex_file, small, ours_out], environment, 3)
    print()
    print("| read, patch, merge, save | time | peak memory (the process) |")
    print("|---|---|---|")
    print(f"| tarvek.Image (best of 3) | {ours[0]:.3f} s | {ours[2]:.0f} MB |")
    figures["job"] = {"tarvek": {"seconds": ours[0], "peak_mb": ours[2]}, "intelhex": None}
    if not have_intelhex:
        print("| intelhex.IntelHex | (python3-intelhex not installed) | |")
        return
    theirs_out = os.path.join(work, "theirs.hex")
    theirs = best(INTELHEX_JOB, [hex_file, small, theirs_out], environment, 1)
    print(f"| intelhex.IntelHex (1 run) | {theirs[0]:.2f} s ({theirs[0] / ours[0]:.0f}x) | "
          f"{theirs[2]:.0f} MB ({theirs[2] / ours[2]:.0f}x) |")
    _, verdict, _ = child(SAME_IMAGE, [ours_out, theirs_out], environment)
    if verdict != "same":
        sys.exit("python_bench: the jobs' results differ")
    figures["job"]["intelhex"] = {"seconds": theirs[0], "peak_mb": theirs[2]}
    print()
    print("python_bench: both jobs saved the same image")


def main():
    arguments = sys.argv[1:]
    json_path = take_option(arguments, "--json", __doc__)
    if len(arguments) != 1:
        sys.exit(__doc__)
    build = arguments[0]
    environment = dict(os.environ, PYTHONPATH=os.path.abspath(PACKAGE_DIR),
                       TARVEK_LIBRARY=os.path.abspath(os.path.join(build, "bin", "libtarvek.so.1")),
                       PYTHONDONTWRITEBYTECODE="1")
    work = tempfile.mkdtemp(prefix="tarvek-python-bench-")
    try:
        image = os.path.join(work, "image.bin")
        hex_file = os.path.join(work, "image.hex")
        hex_bench = os.path.join(build, "bin", "hex_bench")
        subprocess.run([hex_bench, "image", image], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([hex_bench, "write", image, hex_file], check=True, stdout=subprocess.DEVNULL)
        print(f"16 MiB at 0x{IMAGE_START:08X}, {os.path.getsize(hex_file) / 1e6:.1f} MB of HEX; "
              f"{PYTHON} {sys.version.split()[0]}")
        print()
        print("| what | time | peak memory (the process) |")
        print("|---|---|---|")
        _, _, bare = best(TARVEK_IMPORT, hex_file, environment, 1)
        print(f"| python3 -c 'import tarvek' | | {bare:.0f} MB |")
        alone = os.path.join(work, "alone")
        os.mkdir(alone)
        shutil.copy(environment["TARVEK_LIBRARY"], alone)
        alone_environment = dict(environment, TARVEK_LIBRARY=os.path.join(alone, "libtarvek.so.1"))
        ours = best(TARVEK_READ, hex_file, environment, 5)
        digests = {ours[1]}
        print(f"| tarvek.read(FILE, FIRST, LAST) (best of 5) | {ours[0]:.3f} s | {ours[2]:.0f} MB |")
        # The reads by what they print, the first the one python3-intelhex is held against.
        figures = {"hex_bytes": os.path.getsize(hex_file), "import_mb": bare,
                   "reads": {"tarvek.read(FILE, FIRST, LAST)": {"seconds": ours[0], "peak_mb": ours[2]}},
                   "intelhex": None}
        for what, code, child_environment in (
                ("tarvek.read(FILE, FIRST, LAST), main library alone", TARVEK_READ, alone_environment),
                ("tarvek.read(FILE)", TARVEK_READ_OWN_RANGE, environment),
                ("tarvek.read(FILE), main library alone", TARVEK_READ_OWN_RANGE, alone_environment)):
            result = best(code, hex_file, child_environment, 5)
            digests.add(result[1])
            print(f"| {what} (best of 5) | {result[0]:.3f} s | {result[2]:.0f} MB |")
            figures["reads"][what] = {"seconds": result[0], "peak_mb": result[2]}
        if len(digests) != 1:
            sys.exit("python_bench: the reads of tarvek differ")
        have_intelhex = subprocess.run([PYTHON, "-c", "import intelhex"], stderr=subprocess.DEVNULL).returncode == 0
        if not have_intelhex:
            print("| intelhex.IntelHex + tobinstr | (python3-intelhex not installed) | |")
        else:
            theirs = best(INTELHEX_READ, hex_file, environment, 1)
            print(f"| intelhex.IntelHex + tobinstr (1 run) | {theirs[0]:.2f} s ({theirs[0] / ours[0]:.0f}x) | "
                  f"{theirs[2]:.0f} MB ({theirs[2] / ours[2]:.0f}x) |")
            if theirs[1] != ours[1]:
                sys.exit("python_bench: the images differ")
            figures["intelhex"] = {"seconds": theirs[0], "peak_mb": theirs[2]}
            print()
            print("python_bench: both read the same image")
        job(work, hex_file, environment, have_intelhex, figures)
        if json_path:
            with open(json_path, "w") as output:
                json.dump(figures, output, indent=1)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
