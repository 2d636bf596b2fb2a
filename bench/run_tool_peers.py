#!/usr/bin/python3
"""Whole process against whole process: the tarvek command (natively, and
tarvek.exe under Wine) against objcopy, srec_cat and python3-intelhex on the
same 16 MiB image, in one run; convert to S-records and back against
srec_cat, each output's image compared with srec_cat's. Prints a Markdown table with each time and
each peer's ratio to the native tarvek, and the machine's load.

    run_tool_peers.py HEX_BENCH TARVEK [TARVEK.exe WINE_RUN_SCRIPT] [--json FILE]

HEX_BENCH (bench/hex_bench) makes the image. Every figure is the best wall
time of a whole process over three runs (python3-intelhex: one run).
--json also writes the figures to FILE for bench/run_all.sh: per job the
seconds of each tool, null for a peer that is not installed.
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
PYTHON = "/usr/bin/python3"


def best_time(command, runs=3):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def fresh(path):
    if os.path.exists(path):
        os.remove(path)
    return path


def image_of(srec_file, kind, out_bin):
    """The 16 MiB image as srec_cat reads it from a file, its bytes."""
    subprocess.run(["srec_cat", srec_file, kind, "-crop", hex(IMAGE_START), hex(IMAGE_LAST + 1),
                    "-offset", hex(-IMAGE_START), "-o", out_bin, "-binary"], check=True, stderr=subprocess.DEVNULL)
    with open(out_bin, "rb") as image:
        return image.read()


def convert_rows(row, tarvek, wine, work, hex_file):
    """tarvek convert HEX to S-records (S3) and back, against srec_cat; each
    output's image compared with srec_cat's, as srec_cat reads both. The
    S-records read back are srec_cat's (tarvek's without srec_cat)."""
    srec_cat = shutil.which("srec_cat") is not None
    ours_srec, theirs_srec = os.path.join(work, "ours.s37"), os.path.join(work, "theirs.s37")
    ours_hex, theirs_hex = os.path.join(work, "ours.hex"), os.path.join(work, "theirs.hex")
    srec_input = theirs_srec if srec_cat else ours_srec
    to_wine = lambda path: "Z:" + path.replace("/", "\\")
    to_srec = {
        "tarvek": ([tarvek, "convert", hex_file, "-o", ours_srec, "--quiet"], 3, None),
        "srec_cat": (["srec_cat", hex_file, "-intel", "-o", theirs_srec, "-motorola", "-address-length=4"]
                     if srec_cat else None, 3, None),
    }
    from_srec = {
        "tarvek": ([tarvek, "convert", srec_input, "-o", ours_hex, "--quiet"], 3, None),
        "srec_cat": (["srec_cat", srec_input, "-motorola", "-o", theirs_hex, "-intel"] if srec_cat else None, 3, None),
    }
    if wine:
        exe, wine_run = wine
        to_srec["tarvek.exe (Wine)"] = ([wine_run, exe, "convert", to_wine(hex_file), "-o", to_wine(ours_srec),
                                         "--quiet"], 3, None)
        from_srec["tarvek.exe (Wine)"] = ([wine_run, exe, "convert", to_wine(srec_input), "-o", to_wine(ours_hex),
                                           "--quiet"], 3, None)
    row("to_srec", "convert HEX to S-records (S3)", to_srec)
    row("from_srec", "convert S-records (S3) to HEX", from_srec)
    if not srec_cat:
        return
    scratch = os.path.join(work, "compare.bin")
    for ours, theirs, kind, what in ((ours_srec, theirs_srec, "-motorola", "S-records"),
                                     (ours_hex, theirs_hex, "-intel", "HEX")):
        if image_of(ours, kind, scratch) != image_of(theirs, kind, scratch):
            sys.exit(f"run_tool_peers: tarvek's {what} hold another image than srec_cat's")


def main():
    arguments = sys.argv[1:]
    json_path = None
    if "--json" in arguments:
        at = arguments.index("--json")
        if at + 1 == len(arguments):
            sys.exit(__doc__)
        json_path = arguments[at + 1]
        del arguments[at:at + 2]
    if len(arguments) not in (2, 4):
        sys.exit(__doc__)
    hex_bench, tarvek = arguments[0:2]
    wine = arguments[2:4] if len(arguments) == 4 else None
    work = tempfile.mkdtemp(prefix="tarvek-tool-bench-")
    try:
        image = os.path.join(work, "image.bin")
        hex_file = os.path.join(work, "image.hex")
        out_bin = os.path.join(work, "out.bin")
        out_hex = os.path.join(work, "out.hex")
        subprocess.run([hex_bench, "image", image], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([tarvek, "write", image, hex(IMAGE_START), "-o", hex_file, "--end-record"], check=True,
                       stdout=subprocess.DEVNULL)
        size = os.path.getsize(hex_file)
        first, last = hex(IMAGE_START), hex(IMAGE_LAST)

        rows = []  # (key, what, {tool: seconds, or None when the tool is not installed})

        def row(key, what, commands):
            times = {}
            for name, (command, runs, before) in commands.items():
                if command is None:
                    times[name] = None
                    continue
                best = None
                for _ in range(runs):
                    if before:
                        before()
                    best = min(best or 1e9, best_time(command, runs=1))
                times[name] = best
            rows.append((key, what, times))

        intelhex = subprocess.run([PYTHON, "-c", "import intelhex"], stderr=subprocess.DEVNULL).returncode == 0
        to_wine = lambda path: "Z:" + path.replace("/", "\\")
        remove_out_hex = lambda: fresh(out_hex)
        read = {
            "tarvek": ([tarvek, "read", hex_file, first, last, "-o", out_bin, "--quiet"], 3, None),
            "objcopy": (["objcopy", "-I", "ihex", "-O", "binary", hex_file, out_bin]
                        if shutil.which("objcopy") else None, 3, None),
            "srec_cat": (["srec_cat", hex_file, "-intel", "-o", out_bin, "-binary"]
                         if shutil.which("srec_cat") else None, 3, None),
            "python3-intelhex": ([PYTHON, "-c", "import intelhex,sys; intelhex.IntelHex(sys.argv[1]).tobinfile(sys.argv[2])",
                                  hex_file, out_bin] if intelhex else None, 1, None),
        }
        write = {
            "tarvek": ([tarvek, "write", image, first, "-o", out_hex, "--quiet"], 3, remove_out_hex),
            "objcopy": (["objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", first, image, out_hex]
                        if shutil.which("objcopy") else None, 3, None),
            "srec_cat": (["srec_cat", image, "-binary", "-offset", first, "-o", out_hex, "-intel"]
                         if shutil.which("srec_cat") else None, 3, None),
            "python3-intelhex": ([PYTHON, "-c", "import intelhex,sys; h=intelhex.IntelHex(); "
                                  "h.loadbin(sys.argv[1], offset=int(sys.argv[3])); h.write_hex_file(sys.argv[2])",
                                  image, out_hex, str(IMAGE_START)] if intelhex else None, 1, None),
        }
        checksum = {
            "tarvek": ([tarvek, "checksum", hex_file, first, last, "--quiet"], 3, None),
            "srec_cat": (["srec_cat", hex_file, "-intel", "-fill", "0xFF", first, hex(IMAGE_LAST + 1),
                          "-Checksum_Positive_Big_Endian", hex(IMAGE_LAST + 1), "4", "1",
                          "-crop", hex(IMAGE_LAST + 1), hex(IMAGE_LAST + 5), "-offset", hex(-(IMAGE_LAST + 1)),
                          "-o", out_bin, "-binary"] if shutil.which("srec_cat") else None, 3, None),
        }
        if wine:
            exe, wine_run = wine
            read["tarvek.exe (Wine)"] = ([wine_run, exe, "read", to_wine(hex_file), first, last, "-o",
                                          to_wine(out_bin), "--quiet"], 3, None)
            write["tarvek.exe (Wine)"] = ([wine_run, exe, "write", to_wine(image), first, "-o", to_wine(out_hex),
                                           "--quiet"], 3, remove_out_hex)
            checksum["tarvek.exe (Wine)"] = ([wine_run, exe, "checksum", to_wine(hex_file), first, last, "--quiet"],
                                             3, None)
        row("read", "read the HEX file into a binary image", read)
        row("write", "write the image as HEX", write)
        row("checksum", "checksums over the image range (tarvek: byte and word, srec_cat: byte)", checksum)
        convert_rows(row, tarvek, wine, work, hex_file)

        load = os.getloadavg()
        print(f"16 MiB image at 0x{IMAGE_START:08X}, {size / 1e6:.1f} MB of HEX; {os.cpu_count()} cores, "
              f"load average {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f}")
        print("whole process against whole process, best of 3 (python3-intelhex: 1); ratio = peer / tarvek\n")
        for _, what, times in rows:
            ours = times["tarvek"]
            cells = []
            for name, seconds in times.items():
                if seconds is None:
                    cells.append(f"{name} not installed")
                elif name == "tarvek":
                    cells.append(f"tarvek {seconds:.3f} s")
                else:
                    cells.append(f"{name} {seconds:.3f} s ({seconds / ours:.1f}x)")
            print(f"| {what} | " + " | ".join(cells) + " |")
        if json_path:
            with open(json_path, "w") as figures:
                json.dump({"hex_bytes": size, "jobs": {key: times for key, _, times in rows}}, figures, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
