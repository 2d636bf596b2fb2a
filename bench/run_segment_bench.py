#!/usr/bin/python3
"""The tarvek command's whole-file jobs on a file of 100,000 segments of 16
bytes spread over 4 GiB (bench/segments_bench), against one library read of
each input: `info FILE`, `diff FILE COPY` (an equal copy), `merge FILE
SECOND` (a second such file, its segments between the first one's: 200,000
segments out), `merge FILE COPY` (every address defined twice, compared)
and `merge` of 100 pieces of a 16 MiB image, each merge into an OUT that
is not there yet (removed ahead of each run, outside its time), and merge
FILE SECOND once more over the OUT of the run before, which then pays for
freeing the old file's blocks as well; whole process against one
readhexfiletobuffer of each input: whole process against a whole process
of a host that makes just those reads (segments_bench read-once), and
against the reads in-process. Prints a Markdown table with each time and
both ratios, the machine's load, `tarvek version` as the cost of a process
that reads nothing, and `tarvek checksum` over the file's range: the
library's two sums, which info shows.

    run_segment_bench.py SEGMENTS_BENCH TARVEK [--before OLD_TARVEK]
                         [--wine SEGMENTS_BENCH.exe TARVEK.exe WINE_RUN_SCRIPT] [--json FILE]
                         [--timeout SECONDS]

--before times a build of an earlier tarvek beside this one (its own
library beside it). --wine times the DLL's read and tarvek.exe under Wine.
Every figure is the best wall time of five runs, a job's as the reads' (a
job over 5 s: one run); a job still running after --timeout seconds (default
900) is stopped and shown as longer than that. --json also writes the
figures to FILE for bench/run_all.sh: per column each job's seconds (null
for one stopped) by its key, and the seconds of the reads each job is held
against (read: of the file; reads_second: of the file and the second one;
reads_pieces: of the 100 pieces; reads_copy: of the file and its copy),
in-process under those keys and as a whole process under the same keys
with "process_" before them.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from bench_arguments import take_option

SEGMENTS = 100000  # as segments_bench makes them


TIMEOUT = 900


def best_time(command, expected_status=0, runs=5, before=None):
    """The best wall time in seconds; None when a run took over TIMEOUT.
    before, when given, is called ahead of each run, outside the time."""
    best = None
    for _ in range(runs):
        if before is not None:
            before()
        # A plain wait: a wait with a timeout polls, in steps of up to 50 ms.
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stopper = threading.Timer(TIMEOUT, process.kill)
        stopper.start()
        status = process.wait()
        elapsed = time.perf_counter() - start
        stopper.cancel()
        if elapsed >= TIMEOUT:
            return None
        if status != expected_status:
            sys.exit(f"{' '.join(command)}: exit status {status}")
        best = elapsed if best is None else min(best, elapsed)
        if elapsed > 5:
            break  # one run of a job that slow tells enough
    return best


def to_wine(path):
    return "Z:" + path.replace("/", "\\")


def main():
    global TIMEOUT
    arguments = sys.argv[1:]
    json_path = take_option(arguments, "--json", __doc__)
    timeout = take_option(arguments, "--timeout", __doc__)
    if timeout is not None:
        TIMEOUT = float(timeout)
    before = None
    wine = None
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
        second = os.path.join(work, "segments-second.hex")
        merged = os.path.join(work, "merged.hex")
        pieces_folder = os.path.join(work, "pieces")
        os.mkdir(pieces_folder)
        subprocess.run([segments_bench, "make", path], check=True)
        subprocess.run([segments_bench, "make-second", second], check=True)
        subprocess.run([segments_bench, "make-pieces", pieces_folder], check=True)
        shutil.copyfile(path, copy)
        pieces = sorted(os.path.join(pieces_folder, name) for name in os.listdir(pieces_folder))

        columns = []  # (title, {key: seconds or None}, {reference: seconds})

        # The file's range, as segments_bench lays the segments out.
        highest = hex((((SEGMENTS - 1) << 32) // SEGMENTS & ~15) + 15)

        # The printed name of each job by its key in --json's figures, and
        # the reads of its inputs that it is held against.
        job_names = {
            "version": ("process that reads nothing (version)", "read"),
            "checksum": ("checksum FILE 0 HIGHEST (the library's two sums, which info shows)", "read"),
            "info": ("info FILE", "read"),
            "diff": ("diff FILE COPY", "reads_copy"),
            "merge_second": ("merge FILE SECOND -o OUT (a new OUT)", "reads_second"),
            "merge_second_over": ("merge FILE SECOND -o OUT over the OUT of the run before", "reads_second"),
            "merge_copy": ("merge FILE COPY -o OUT (a new OUT)", "reads_copy"),
            "merge_pieces": ("merge of 100 pieces of a 16 MiB image -o OUT (a new OUT)", "reads_pieces"),
        }

        def reads(run_prefix, bench, files):
            result = subprocess.run(run_prefix + [bench, "read"] + files, check=True, capture_output=True, text=True)
            return float(result.stdout)

        def process_reads(run_prefix, bench, files):
            return best_time(run_prefix + [bench, "read-once"] + files)

        def new_output():
            if os.path.exists(merged):
                os.remove(merged)

        def jobs(run_prefix, program, bench, name):
            file, other, more, out = name(path), name(copy), name(second), name(merged)
            parts = [name(piece) for piece in pieces]
            one = reads(run_prefix, bench, [file])
            references = {"read": one, "reads_copy": 2 * one, "reads_second": reads(run_prefix, bench, [file, more]),
                          "reads_pieces": reads(run_prefix, bench, parts),
                          "process_read": process_reads(run_prefix, bench, [file]),
                          "process_reads_copy": process_reads(run_prefix, bench, [file, other]),
                          "process_reads_second": process_reads(run_prefix, bench, [file, more]),
                          "process_reads_pieces": process_reads(run_prefix, bench, parts)}
            run = [*run_prefix, program]
            times = {
                "version": best_time(run + ["version"]),
                "checksum": best_time(run + ["checksum", file, "0", highest, "--quiet"]),
                "info": best_time(run + ["info", file]),
                "diff": best_time(run + ["diff", file, other]),
                "merge_second": best_time(run + ["merge", file, more, "-o", out, "--force"], before=new_output),
                # The one before leaves its OUT behind, of the same size.
                "merge_second_over": best_time(run + ["merge", file, more, "-o", out, "--force"]),
                "merge_copy": best_time(run + ["merge", file, other, "-o", out, "--force"], before=new_output),
                "merge_pieces": best_time(run + ["merge", *parts, "-o", out, "--force"], before=new_output),
            }
            return times, references

        columns.append(("tarvek", *jobs([], tarvek, segments_bench, lambda file: file)))
        if before:
            columns.append(("tarvek before", *jobs([], before, segments_bench, lambda file: file)))
        if wine:
            bench_exe, tarvek_exe, wine_run = wine
            columns.append(("tarvek.exe under Wine", *jobs([wine_run], tarvek_exe, bench_exe, to_wine)))

        load = open("/proc/loadavg").read().split()[:3]
        print(f"{os.path.getsize(path) / 1e6:.1f} MB of HEX, 100000 segments of 16 bytes over 4 GiB; "
              f"the 16 MiB image in 100 pieces: {sum(os.path.getsize(piece) for piece in pieces) / 1e6:.1f} MB; "
              f"load average {' '.join(load)} on {os.cpu_count()} cores; best of 5")
        print()
        print("| what | " + " | ".join(title for title, _, _ in columns) + " |")
        print("|---|" + "---|" * len(columns))
        print("| one library read (readhexfiletobuffer, in-process); of the file and SECOND; of the 100 pieces | " +
              " | ".join(f"{references['read'] * 1e3:.1f} ms; {references['reads_second'] * 1e3:.1f} ms; "
                         f"{references['reads_pieces'] * 1e3:.1f} ms" for _, _, references in columns) + " |")
        print("| a host process that makes those reads and nothing else (segments_bench read-once) | " +
              " | ".join(f"{references['process_read'] * 1e3:.1f} ms; "
                         f"{references['process_reads_second'] * 1e3:.1f} ms; "
                         f"{references['process_reads_pieces'] * 1e3:.1f} ms" for _, _, references in columns) + " |")
        for key, (job, reference) in job_names.items():
            cells = []
            for _, times, references in columns:
                seconds = times[key]
                if seconds is None:
                    cells.append(f"> {TIMEOUT:.0f} s (stopped)")
                else:
                    cells.append(f"{seconds * 1e3:.1f} ms ({seconds / references['process_' + reference]:.1f}x; "
                                 f"{seconds / references[reference]:.1f}x in-process)")
            print(f"| {job} | " + " | ".join(cells) + " |")
        print()
        print("The ratios are to one library read (readhexfiletobuffer) of each input of the job (of the file, for "
              "diff and merge of both files, for the pieces of every piece): first made by a host process, whole "
              "process against whole process, then in-process.")
        if json_path:
            with open(json_path, "w") as figures:
                json.dump({"hex_bytes": os.path.getsize(path),
                           "columns": {title: dict(times, **references) for title, times, references in columns}},
                          figures, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
