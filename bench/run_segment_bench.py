#!/usr/bin/python3
"""The tarvek command's whole-file jobs on a file of 100,000 segments of 16
bytes spread over 4 GiB (bench/segments_bench), against one library read of
that file: `info FILE` and `diff FILE COPY` (an equal copy), whole process
against one readhexfiletobuffer in-process of each input. Prints a
Markdown table with each time and that ratio, the machine's load, `tarvek
version` as the cost of a process that reads nothing, and `tarvek checksum`
over the file's range: the library's two sums, which info shows.

    run_segment_bench.py SEGMENTS_BENCH TARVEK [--before OLD_TARVEK]
                         [--wine SEGMENTS_BENCH.exe TARVEK.exe WINE_RUN_SCRIPT] [--json FILE]

--before times a build of an earlier tarvek beside this one (its own
library beside it). --wine times the DLL's read and tarvek.exe under Wine.
Every figure is the best wall time of three runs (the read: of five; a job
over 5 s: one run). --json also writes the figures to FILE for
bench/run_all.sh: per column the read's and each job's seconds.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SEGMENTS = 100000  # as segments_bench makes them


def best_time(command, expected_status=0, runs=3):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if result.returncode != expected_status:
            sys.exit(f"{' '.join(command)}: exit status {result.returncode}")
        best = elapsed if best is None else min(best, elapsed)
        if elapsed > 5:
            break  # one run of a job that slow tells enough
    return best


def to_wine(path):
    return "Z:" + path.replace("/", "\\")


def main():
    arguments = sys.argv[1:]
    before = None
    wine = None
    json_path = None
    if "--json" in arguments:
        at = arguments.index("--json")
        if at + 1 == len(arguments):
            sys.exit(__doc__)
        json_path = arguments[at + 1]
        del arguments[at:at + 2]
    if "--before" in arguments:
        at = arguments.index("--before")
        before = arguments[at + 1]
        del arguments[at:at + 2]
    if "--wine" in arguments:
        at = arguments.index("--wine")
        wine = arguments[at + 1:at + 4]
        del arguments[at:at + 4]
    if len(arguments) != 2 or (wine is not None and len(wine) != 3):
        sys.exit(__doc__)
    segments_bench, tarvek = arguments
    work = tempfile.mkdtemp(prefix="tarvek-segment-bench-")
    try:
        path = os.path.join(work, "segments.hex")
        copy = os.path.join(work, "segments-copy.hex")
        subprocess.run([segments_bench, "make", path], check=True)
        shutil.copyfile(path, copy)

        columns = []  # (title, read seconds, {job: seconds})

        # The file's range, as segments_bench lays the segments out.
        highest = hex((((SEGMENTS - 1) << 32) // SEGMENTS & ~15) + 15)

        # The printed name of each job, by its key in --json's figures.
        job_names = {
            "version": "process that reads nothing (version)",
            "checksum": "checksum FILE 0 HIGHEST (the library's two sums, which info shows)",
            "info": "info FILE",
            "diff": "diff FILE COPY",
        }

        def jobs(run_prefix, program, file, other):
            return {
                "version": best_time(run_prefix + [program, "version"]),
                "checksum": best_time(run_prefix + [program, "checksum", file, "0", highest, "--quiet"]),
                "info": best_time(run_prefix + [program, "info", file]),
                "diff": best_time(run_prefix + [program, "diff", file, other]),
            }

        read = float(subprocess.run([segments_bench, "read", path], check=True, capture_output=True,
                                    text=True).stdout)
        columns.append(("tarvek", read, jobs([], tarvek, path, copy)))
        if before:
            columns.append(("tarvek before", read, jobs([], before, path, copy)))
        if wine:
            bench_exe, tarvek_exe, wine_run = wine
            wine_read = float(subprocess.run([wine_run, bench_exe, "read", to_wine(path)], check=True,
                                             capture_output=True, text=True).stdout)
            columns.append(("tarvek.exe under Wine", wine_read,
                            jobs([wine_run], tarvek_exe, to_wine(path), to_wine(copy))))

        load = open("/proc/loadavg").read().split()[:3]
        print(f"{os.path.getsize(path) / 1e6:.1f} MB of HEX, 100000 segments of 16 bytes over 4 GiB; "
              f"load average {' '.join(load)} on {os.cpu_count()} cores; best of 3 (the read: of 5)")
        print()
        print("| what | " + " | ".join(title for title, _, _ in columns) + " |")
        print("|---|" + "---|" * len(columns))
        print("| one library read (readhexfiletobuffer, in-process) | " +
              " | ".join(f"{read * 1e3:.1f} ms" for _, read, _ in columns) + " |")
        for job in columns[0][2]:
            # Against one read of each input: diff reads two files.
            reads = 2 if job == "diff" else 1
            cells = []
            for _, read, times in columns:
                seconds = times[job]
                cells.append(f"{seconds * 1e3:.1f} ms ({seconds / (reads * read):.1f}x)")
            print(f"| {job_names[job]} | " + " | ".join(cells) + " |")
        print()
        print("The ratio is to one library read of each input: of the file, and for diff of the file and its copy.")
        if json_path:
            with open(json_path, "w") as figures:
                json.dump({"hex_bytes": os.path.getsize(path),
                           "columns": {title: dict(times, read=read) for title, read, times in columns}},
                          figures, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
