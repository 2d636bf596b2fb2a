#!/usr/bin/python3
"""Writes the benchmark figures file (docs/benchmarks.md) from what the runs
of bench/run_all.sh kept, to standard output: the template's text with its
@NAME@ fields filled, each figure the lowest and highest over the runs.

    write_benchmarks.py RAW_DIR TEMPLATE

RAW_DIR holds `machine` (one `key: value` a line) and `run-1`, `run-2`, ...:
per program what it printed (NAME.txt) and, from the Python runners, their
--json figures (NAME.json). A build that was not there is "not built" in its
column, a peer that is not installed "not installed" in its cell.
"""
import json
import math
import os
import re
import sys

SIZES = ("1KiB", "64KiB", "1MiB", "46MB")
SIZE_NAMES = {"1KiB": "1 KiB", "64KiB": "64 KiB", "1MiB": "1 MiB", "46MB": "46 MB"}
BUILDS = (("native", "native"), ("win32", "Tarvek.dll under Wine"), ("win64", "64-bit Tarvek.dll under Wine"))
SMALL_CALL_BUILDS = {"native": "native", "win32": "under Wine", "win64": "64-bit DLL"}
CHECKSUM_FILES = (
    ("sparse", "out of order"),
    ("patched", "patched"),
    ("rewritten", "rewritten"),
    ("rewritten-twice", "rewritten twice"),
    ("rewritten-twice-4", "rewritten twice, four lines a block"),
)


class Runs:
    """The kept output of every run, read by name."""

    def __init__(self, raw):
        self.raw = raw
        self.dirs = sorted((entry for entry in os.listdir(raw) if re.fullmatch(r"run-\d+", entry)),
                           key=lambda entry: int(entry[4:]))
        if not self.dirs:
            sys.exit(f"write_benchmarks: no run in {raw}")
        self.machine = {}
        with open(os.path.join(raw, "machine")) as facts:
            for line in facts:
                key, _, value = line.rstrip("\n").partition(": ")
                self.machine[key] = value

    def path(self, run, name):
        return os.path.join(self.raw, run, name)

    def text(self, run, name):
        """What a program printed (Wine's CR LF read as LF), None when it did not run."""
        try:
            with open(self.path(run, name), newline=None) as output:
                return output.read()
        except FileNotFoundError:
            return None

    def json(self, run, name):
        try:
            with open(self.path(run, name)) as figures:
                return json.load(figures)
        except FileNotFoundError:
            return None

    def each_text(self, name):
        return [self.text(run, name) for run in self.dirs]

    def each_json(self, name):
        return [self.json(run, name) for run in self.dirs]


def digits_for(value, significant=3):
    """Decimals that show `value` with `significant` digits."""
    if value <= 0:
        return significant - 1
    return max(0, significant - 1 - math.floor(math.log10(value)))


def span(values, decimals):
    """"lo" or "lo–hi" at the given decimals."""
    low, high = f"{min(values):.{decimals}f}", f"{max(values):.{decimals}f}"
    return low if low == high else f"{low}–{high}"


def time_span(seconds, resolution=None):
    """A range of times in s, ms or us: three digits of the lowest, but no
    digit finer than the `resolution` (in seconds) the program printed."""
    low = min(seconds)
    unit, scale = ("s", 1) if low >= 1 else ("ms", 1e3) if low >= 1e-3 else ("us", 1e6)
    scaled = [value * scale for value in seconds]
    decimals = digits_for(min(scaled))
    if resolution is not None:
        decimals = min(decimals, max(0, -math.floor(math.log10(resolution * scale) + 1e-9)))
    return f"{span(scaled, decimals)} {unit}"


def ratio_span(ratios, decimals=None):
    if decimals is None:
        decimals = 0 if min(ratios) >= 100 else 1
    return f"{span(ratios, decimals)}x"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def megabytes(byte_counts):
    return span([count / 1e6 for count in byte_counts], 1)


# --- the tarvek command against its peers

TOOL_COLUMNS = (("tarvek", "tarvek"), ("tarvek.exe (Wine)", "tarvek.exe under Wine"), ("objcopy", "objcopy"),
                ("srec_cat", "srec_cat"), ("python3-intelhex", "python3-intelhex"))
TOOL_ROWS = (("read", "read into a binary image"), ("write", "write the image as HEX"),
             ("checksum", "checksums over the image range (tarvek: byte and word; srec_cat: byte)"),
             ("to_srec", "convert HEX to S-records (S3)"), ("from_srec", "convert S-records (S3) to HEX"))


def tool_peers(runs, have_wine):
    figures = runs.each_json("tool-peers.json")
    rows = []
    for key, what in TOOL_ROWS:
        cells = [what]
        for tool, _ in TOOL_COLUMNS:
            jobs = [run["jobs"][key] for run in figures]
            if tool == "tarvek.exe (Wine)" and not have_wine:
                cells.append("not built")
            elif tool not in jobs[0]:
                cells.append("")  # the tool has no such job
            elif any(job[tool] is None for job in jobs):
                cells.append(f"{tool} not installed")
            elif tool == "tarvek":
                cells.append(time_span([job[tool] for job in jobs]))
            else:
                ratios = [job[tool] / job["tarvek"] for job in jobs]
                cells.append(f"{time_span([job[tool] for job in jobs])} ({ratio_span(ratios)})")
        rows.append(cells)
    return (megabytes([run["hex_bytes"] for run in figures]),
            table(["what"] + [title for _, title in TOOL_COLUMNS], rows))


# --- the command's image edits against srec_cat

EDIT_ROWS = (("fill", "`fill` of the image's range and 1 MiB either side with 0xFF"),
             ("offset", "`offset` down to address 0"),
             ("crc", "`crc`: crc32 of the image's range inserted after it"))


def edit_peers(runs):
    figures = runs.each_json("edit-peers.json")
    if figures[0] is None:
        return "no", "Not run."
    rows = []
    for key, what in EDIT_ROWS:
        jobs = [run["jobs"][key] for run in figures]
        if any(job["srec_cat"] is None for job in jobs):
            peer = "srec_cat not installed"
        else:
            ratios = [job["srec_cat"] / job["tarvek"] for job in jobs]
            peer = f"{time_span([job['srec_cat'] for job in jobs])} ({ratio_span(ratios)})"
        differ = sum(1 for job in jobs if job["images_equal"] is False)
        verdict = "yes" if differ == 0 else f"no: they differ in {differ} of {len(jobs)} runs"
        rows.append([what, time_span([job["tarvek"] for job in jobs]), peer, verdict])
    return (megabytes([run["hex_bytes"] for run in figures]),
            table(["what", "tarvek", "srec_cat", "the same image (srec_cmp)"], rows))


# --- info, diff and merge on 100,000 segments

SEGMENT_COLUMNS = (("tarvek", "tarvek"), ("tarvek.exe under Wine", "tarvek.exe under Wine"))
SEGMENT_ROWS = (
    ("read", "one library read (`readhexfiletobuffer`, in-process)"),
    ("process_read", "a host process that makes that read and nothing else (`segments_bench read-once`)"),
    ("version", "a process that reads nothing (`version`)"),
    ("checksum", "`checksum` over the file's range: the library's two sums, which `info` shows"),
    ("info", "`info FILE`"),
    ("diff", "`diff FILE COPY` (two reads)"),
    ("merge_second", "`merge FILE SECOND -o OUT` (a second such file between the first's segments), a new OUT"),
    ("merge_second_over", "the same over the OUT of the run before (the old file's blocks freed)"),
    ("merge_copy", "`merge FILE COPY -o OUT` (every address twice, compared), a new OUT"),
    ("merge_pieces", "`merge` of 100 pieces of the 16 MiB image `-o OUT`, a new OUT"),
)
# Which of the library's reads a job's ratio is taken to: those of its inputs.
SEGMENT_READS = {"diff": "reads_copy", "merge_second": "reads_second", "merge_second_over": "reads_second",
                 "merge_copy": "reads_copy", "merge_pieces": "reads_pieces"}


def segments(runs, have_wine):
    figures = runs.each_json("segments.json")
    rows = []
    for key, what in SEGMENT_ROWS:
        cells = [what]
        for column, _ in SEGMENT_COLUMNS:
            if column not in figures[0]["columns"]:
                cells.append("not built")
                continue
            columns = [run["columns"][column] for run in figures]
            if key == "read":
                seconds = [times[key] for times in columns]
                cells.append(time_span(seconds, 1e-4))  # segments_bench prints seconds to four decimals
                continue
            if key == "process_read":
                if key not in columns[0]:
                    cells.append("not timed")
                else:
                    cells.append(time_span([times[key] for times in columns]))
                continue
            if key not in columns[0]:
                cells.append("not timed")
                continue
            seconds = [times[key] for times in columns]
            # Against the reads of the job's inputs; an older figures file
            # without them took diff's as two reads of the file.
            reads = [times.get(SEGMENT_READS.get(key, "read"), (2 if key == "diff" else 1) * times["read"])
                     for times in columns]
            ratios = [times[key] / read for times, read in zip(columns, reads)]
            # Whole process against a host process that makes the same reads,
            # where the figures have it; then against the reads in-process.
            process_key = "process_" + SEGMENT_READS.get(key, "read")
            if process_key in columns[0]:
                process_ratios = [times[key] / times[process_key] for times in columns]
                cells.append(f"{time_span(seconds)} ({ratio_span(process_ratios)}; {ratio_span(ratios)} in-process)")
            else:
                cells.append(f"{time_span(seconds)} ({ratio_span(ratios)})")
        rows.append(cells)
    return (megabytes([run["hex_bytes"] for run in figures]),
            table(["what"] + [title for _, title in SEGMENT_COLUMNS], rows))


# --- reader and writer against their floors

FLOOR_LINE = re.compile(r"^(write|read) \(library\)\s+([\d.]+) ms\s+([\d.]+) MB/s\s+([\d.]+)x the floor", re.M)


def floors(runs):
    rows = []
    for job, floor_name in (("read", "the loop"), ("write", "one write")):
        cells = [job]
        for build, _ in BUILDS:
            texts = runs.each_text(f"floors-{build}.txt")
            if texts[0] is None:
                cells.append("not built")
                continue
            found = [{match[1]: match for match in FLOOR_LINE.finditer(text)}[job] for text in texts]
            milliseconds = [float(match[2]) for match in found]
            speeds = [float(match[3]) for match in found]
            ratios = [float(match[4]) for match in found]
            cells.append(f"{span(milliseconds, 1)} ms, {span(speeds, 0)} MB/s, "
                         f"{ratio_span(ratios, 2)} {floor_name}")
        rows.append(cells)
    return table(["what"] + [title for _, title in BUILDS], rows)


# --- every HEX export on small and large files

CALL_LINE = re.compile(r"^(\w+)\s+(\S+)\s+([\d.]+) us\s+([\d.]+)x floor(?:\s+([\d.]+)x read)?\n"
                       r"(?:\s+([\d.]+)x append floor\s+([\d.]+)x read\+append floor)?", re.M)
APPENDS_LINE = re.compile(r"^1000 appends of 1000 bytes: ([\d.]+) s \((\d+) bytes\)", re.M)


def small_calls(runs):
    rows = []
    appends = []
    for build, _ in BUILDS:
        texts = runs.each_text(f"small-calls-{build}.txt")
        if texts[0] is None:
            continue
        calls = [{(match[1], match[2]): match for match in CALL_LINE.finditer(text)} for text in texts]
        for size in SIZES:
            read = [found[("readhexfiletobuffer", size)] for found in calls]
            checksum = [found[("readhexfilechecksum", size)] for found in calls]
            write = [found[("writehexfilefrombuffer", size)] for found in calls]
            seconds = lambda matches: [float(match[3]) / 1e6 for match in matches]
            us = 1e-7  # small_calls_bench prints tenths of a microsecond
            checksum_cell = f"{time_span(seconds(checksum), us)} ({ratio_span([float(m[5]) for m in checksum], 2)}"
            if size == "1KiB":
                checksum_cell += f"; {ratio_span([float(m[4]) for m in checksum], 2)} the floor"
            rows.append([
                f"{SIZE_NAMES[size]}, {SMALL_CALL_BUILDS[build]}",
                f"{time_span(seconds(read), us)} ({ratio_span([float(m[4]) for m in read], 2)})",
                checksum_cell + ")",
                f"{time_span(seconds(write), us)} ({ratio_span([float(m[7]) for m in write], 2)})",
            ])
        found = [APPENDS_LINE.search(text) for text in texts]
        appends.append((build, [float(match[1]) for match in found], [int(match[2]) for match in found]))
    header = ["file", "read (to the floor)", "checksum (to a read)", "write (to open, read, append, close)"]
    where = {"native": "natively", "win32": "under Wine", "win64": "with the 64-bit DLL"}
    sentence = ""
    if appends:
        sizes = [size for _, _, build_sizes in appends for size in build_sizes]
        sentence = (f"1000 appends of 1000 bytes each, building a {megabytes(sizes)} MB file: " +
                    ", ".join(f"{time_span(seconds, 1e-3)} {where[build]}" for build, seconds, _ in appends) + ".")
    return table(header, rows), sentence


# --- the checksums over the whole space of checksum_bench's five files


def measures(text):
    values = {}
    for line in text.splitlines():
        name, *fields = line.split()
        if fields:
            values[name] = fields[0]
    return values


def checksum_files(runs):
    rows = []
    for kind, what in CHECKSUM_FILES:
        sizes = [int(text) for text in runs.each_text(f"checksum-{kind}.size")]
        cells = [f"{what}, {megabytes(sizes)} MB"]
        peaks = []
        for build, _ in BUILDS:
            texts = runs.each_text(f"checksum-{kind}-{build}.txt")
            if texts[0] is None:
                cells.append("not built")
                continue
            found = [measures(text) for text in texts]
            checksum = [float(values["sparse_checksum_0_to_ffffffff"]) for values in found]
            read = [float(values["sparse_scan"]) for values in found]
            ratios = [ours / theirs for ours, theirs in zip(checksum, read)]
            # checksum_bench prints seconds to four decimals.
            cells.append(f"{time_span(checksum, 1e-4)} against {time_span(read, 1e-4)} ({ratio_span(ratios)})")
            peaks += [int(values["sparse_checksum_peak_kib"]) / 1024 for values in found
                      if "sparse_checksum_peak_kib" in values]
        low, high = (f"{value:.1f}" for value in (min(peaks), max(peaks))) if peaks else ("", "")
        cells.append("" if not peaks else f"{low} MiB" if low == high else f"{low} to {high} MiB")
        rows.append(cells)
    return table(["file"] + [title for _, title in BUILDS] + ["memory peak grew by"], rows)


# --- bit operations

BITS_LINE = re.compile(r"^(\w+ +n=\d+(?: s=\d+)?)\s.*?([\d.]+)x /\s+([\d.]+)x", re.M)
BITS_BUILDS = (("native", "native"), ("win32", "the DLL's code under Wine"))


def bits(runs):
    columns = []
    names = []
    for build, _ in BITS_BUILDS:
        texts = runs.each_text(f"bits-{build}.txt")
        if texts[0] is None:
            columns.append(None)
            continue
        failed = [runs.text(run, f"bits-{build}.failed") for run in runs.dirs]
        medians = [{" ".join(match[1].split()): float(match[3]) for match in BITS_LINE.finditer(text)}
                   for text in texts]
        names = names or list(medians[0])
        failures = sum(1 for status in failed if status is not None)
        columns.append((medians, failures))
    rows = []
    for name in names:
        cells = [f"`{name.split()[0]}`, {' '.join(name.split()[1:])}"]
        for column in columns:
            if column is None:
                cells.append("not built")
                continue
            medians, failures = column
            cell = ratio_span([run[name] for run in medians], 0)
            if failures:
                cell += f" (below 20x somewhere: {failures} of {len(medians)} runs failed)"
            cells.append(cell)
        rows.append(cells)
    return table(["operation (bits, shift)", "native", "the DLL's code under Wine"], rows)


# --- the Python package


def peer_row(what, theirs, ours):
    """A peer's row of a Python table: its time and peak memory over the
    runs, each with its ratio to ours of the same run."""
    time_ratios = [their["seconds"] / our["seconds"] for their, our in zip(theirs, ours)]
    memory_ratios = [their["peak_mb"] / our["peak_mb"] for their, our in zip(theirs, ours)]
    return [what, f"{time_span([run['seconds'] for run in theirs])} ({ratio_span(time_ratios, 0)})",
            f"{span([run['peak_mb'] for run in theirs], 0)} MB ({ratio_span(memory_ratios, 0)})"]


def python(runs):
    figures = runs.each_json("python.json")
    rows = [["`python3 -c 'import tarvek'`", "", f"{span([run['import_mb'] for run in figures], 0)} MB"]]
    for what in figures[0]["reads"]:
        reads = [run["reads"][what] for run in figures]
        call, alone, _ = what.partition(", main library alone")
        rows.append([f"`{call}`{alone} (best of 5)",
                     time_span([read["seconds"] for read in reads]),
                     f"{span([read['peak_mb'] for read in reads], 0)} MB"])
    # python3-intelhex is held against the first read, the window read with both bounds.
    ours = [next(iter(run["reads"].values())) for run in figures]
    if any(run["intelhex"] is None for run in figures):
        rows.append(["`intelhex.IntelHex` + `tobinstr`", "python3-intelhex not installed", ""])
    else:
        rows.append(peer_row("`intelhex.IntelHex` + `tobinstr` (1 run)", [run["intelhex"] for run in figures], ours))
    return (megabytes([run["hex_bytes"] for run in figures]),
            table(["what", "time", "peak memory"], rows))


def python_job(runs):
    """The read, patch, merge and save job: tarvek.Image against
    intelhex.IntelHex; figures of runs before the job was timed have none."""
    figures = [run["job"] for run in runs.each_json("python.json") if "job" in run]
    if not figures:
        return "(not timed in these runs)"
    ours = [run["tarvek"] for run in figures]
    rows = [["`tarvek.Image` (best of 3)", time_span([run["seconds"] for run in ours]),
             f"{span([run['peak_mb'] for run in ours], 0)} MB"]]
    if any(run["intelhex"] is None for run in figures):
        rows.append(["`intelhex.IntelHex`", "python3-intelhex not installed", ""])
    else:
        rows.append(peer_row("`intelhex.IntelHex` (1 run)", [run["intelhex"] for run in figures], ours))
    return table(["read, patch, merge, save", "time", "peak memory"], rows)


# --- the run's facts


def run_facts(runs):
    machine = runs.machine
    seconds = int(machine["seconds"])
    loads = []
    for run in runs.dirs:
        before, after = (runs.text(run, name).strip() for name in ("load-before", "load-after"))
        loads.append(f"run {run[4:]}: {before} before, {after} after")
    wine_builds = {"win32": "win32 (Tarvek.dll under Wine)", "win64": "win64 (the 64-bit Tarvek.dll under Wine)"}
    timed = ["native"] + [title for build, title in wine_builds.items() if machine.get(build) == "1"]
    missing = [f"build/{build}" for build in wine_builds if machine.get(build) != "1"]
    facts = [
        f"Run on {machine['date']}, sources at commit {machine['commit']}, {len(runs.dirs)} runs in "
        f"{seconds // 60} min {seconds % 60} s. The machine: {machine['cpu']}, {machine['cores']} cores, "
        f"{machine['memory']}; {machine['system']}; Wine: {machine['wine']}.",
        f"Load average (1, 5 and 15 minutes): {machine['load before']} before the first run, "
        f"{machine['load after']} after the last; " + "; ".join(loads) + ".",
    ]
    facts.append("Builds timed: " + ", ".join(timed) + "." +
                 (" Not built, so not timed: " + ", ".join(missing) + "." if missing else ""))
    return "\n".join(facts)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    runs = Runs(sys.argv[1])
    with open(sys.argv[2]) as template_file:
        template = template_file.read()
    have_wine = runs.machine.get("win32") == "1"
    tool_megabytes, tool_table = tool_peers(runs, have_wine)
    segment_megabytes, segment_table = segments(runs, have_wine)
    edit_megabytes, edit_table = edit_peers(runs)
    small_table, appends_sentence = small_calls(runs)
    python_megabytes, python_table = python(runs)
    fields = {
        "RUNS": "once" if len(runs.dirs) == 1 else f"{len(runs.dirs)} times",
        "RUN_FACTS": run_facts(runs),
        "TOOL_PEERS_HEX_MB": tool_megabytes,
        "TOOL_PEERS_TABLE": tool_table,
        "SEGMENTS_HEX_MB": segment_megabytes,
        "SEGMENTS_TABLE": segment_table,
        "EDIT_PEERS_HEX_MB": edit_megabytes,
        "EDIT_PEERS_TABLE": edit_table,
        "FLOORS_TABLE": floors(runs),
        "SMALL_CALLS_TABLE": small_table,
        "APPENDS_SENTENCE": appends_sentence,
        "CHECKSUM_FILES_TABLE": checksum_files(runs),
        "BITS_TABLE": bits(runs),
        "PYTHON_HEX_MB": python_megabytes,
        "PYTHON_TABLE": python_table,
        "PYTHON_JOB_TABLE": python_job(runs),
    }
    unknown = set(re.findall(r"@([A-Z_]+)@", template)) - set(fields)
    if unknown:
        sys.exit(f"write_benchmarks: the template has fields no table fills: {', '.join(sorted(unknown))}")
    sys.stdout.write(re.sub(r"@([A-Z_]+)@", lambda match: fields[match[1]], template))


if __name__ == "__main__":
    main()
