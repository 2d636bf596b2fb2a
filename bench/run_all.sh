#!/usr/bin/env bash
# Every benchmark, natively and (when built) the DLLs under Wine, the 32-bit
# one and the 64-bit one, the whole set RUNS times over; then the figures
# file, docs/benchmarks.md, from what the runs printed (bench/write_benchmarks.py):
# each figure as the lowest and highest of the runs, with the date, the
# machine and its load before and after. One run is never enough here: on a
# shared machine a cell moves by 20-100 % between runs minutes apart, and
# the range says how far.
#
#   bench/run_all.sh [--runs N] [--output FILE] [--raw DIR]    (after scripts/run.sh, or the native build alone)
#
# Defaults: 3 runs, docs/benchmarks.md. The file gets its name only when it
# is complete; what each program printed is also shown as it comes, and
# kept in DIR with --raw (bench/write_benchmarks.py DIR bench/benchmarks.md.in
# writes the file again from it).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
output=docs/benchmarks.md
raw=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs N}; shift 2 ;;
    --output) output=${2:?--output FILE}; shift 2 ;;
    --raw) raw=${2:?--raw DIR}; shift 2 ;;
    *) echo "usage: bench/run_all.sh [--runs N] [--output FILE] [--raw DIR]" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run_all.sh: --runs takes a number from 1" >&2; exit 2; }

native=build/native/bin
[ -x "$native/hex_bench" ] || { echo "run_all.sh: no $native/hex_bench; build the native preset first" >&2; exit 1; }
win32=build/win32/bin
wine_run=build/win32/wine-run.sh
have_wine=0
[ -x "$wine_run" ] && [ -f "$win32/hex_bench.exe" ] && have_wine=1
win64=build/win64/bin
wine64_run=build/win64/wine-run.sh
have_wine64=0
[ -x "$wine64_run" ] && [ -f "$win64/hex_bench.exe" ] && have_wine64=1
work=$(mktemp -d /tmp/tarvek-bench-all-XXXXXX)
partial=
trap 'rm -rf "$work"; [ -z "$partial" ] || rm -f "$partial"' EXIT
if [ -n "$raw" ] && [ -n "$(ls -A "$raw" 2>/dev/null)" ]; then
  echo "run_all.sh: --raw $raw is not empty" >&2
  exit 2
fi
raw=${raw:-$work/raw}
mkdir -p "$raw"
to_wine() { echo "Z:${1//\//\\}"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# section RUN_DIR NAME COMMAND...: runs COMMAND, shows what it prints and
# keeps it as NAME.txt for the figures file.
section() {
  local dir=$1 name=$2
  shift 2
  echo "--- $name (load average: $(load))"
  "$@" | tee "$dir/$name.txt"
}

one_run() {
  local dir=$1
  echo "=== the tarvek command against its peers, whole process against whole process"
  if [ $have_wine -eq 1 ]; then
    section "$dir" tool-peers /usr/bin/python3 bench/run_tool_peers.py "$native/hex_bench" "$native/tarvek" \
      "$win32/tarvek.exe" "$wine_run" --json "$dir/tool-peers.json"
  else
    section "$dir" tool-peers /usr/bin/python3 bench/run_tool_peers.py "$native/hex_bench" "$native/tarvek" \
      --json "$dir/tool-peers.json"
  fi

  # A job whose images differ from srec_cat's fails the script (exit 1); the
  # figures file says so in its cell.
  echo "=== the command's image edits against srec_cat, whole process against whole process"
  section "$dir" edit-peers /usr/bin/python3 bench/run_edit_peers.py "$native/hex_bench" "$native/tarvek" \
    --json "$dir/edit-peers.json" || true

  echo "=== the command's info and diff on 100,000 segments, against one read of each input"
  if [ $have_wine -eq 1 ] && [ -f "$win32/segments_bench.exe" ]; then
    section "$dir" segments /usr/bin/python3 bench/run_segment_bench.py "$native/segments_bench" "$native/tarvek" \
      --wine "$win32/segments_bench.exe" "$win32/tarvek.exe" "$wine_run" --json "$dir/segments.json"
  else
    section "$dir" segments /usr/bin/python3 bench/run_segment_bench.py "$native/segments_bench" "$native/tarvek" \
      --json "$dir/segments.json"
  fi

  echo "=== reader and writer in-process against their floors"
  "$native/hex_bench" image "$work/image.bin" >/dev/null
  "$native/hex_bench" write "$work/image.bin" "$work/image.hex" >/dev/null
  section "$dir" floors-native "$native/hex_bench" floors "$work/image.bin" "$work/image.hex"
  if [ $have_wine -eq 1 ]; then
    section "$dir" floors-win32 "$wine_run" "$win32/hex_bench.exe" floors \
      "$(to_wine "$work/image.bin")" "$(to_wine "$work/image.hex")"
  fi
  if [ $have_wine64 -eq 1 ]; then
    section "$dir" floors-win64 "$wine64_run" "$win64/hex_bench.exe" floors \
      "$(to_wine "$work/image.bin")" "$(to_wine "$work/image.hex")"
  fi

  echo "=== every HEX export on small and large files against open, read and close"
  rm -rf "$work/small"
  mkdir -p "$work/small"
  section "$dir" small-calls-native "$native/small_calls_bench" "$work/small"
  if [ $have_wine -eq 1 ] && [ -f "$win32/small_calls_bench.exe" ]; then
    section "$dir" small-calls-win32 "$wine_run" "$win32/small_calls_bench.exe" "$(to_wine "$work/small")"
  fi
  if [ $have_wine64 -eq 1 ] && [ -f "$win64/small_calls_bench.exe" ]; then
    section "$dir" small-calls-win64 "$wine64_run" "$win64/small_calls_bench.exe" "$(to_wine "$work/small")"
  fi

  # The five files of checksum_bench: 65536 blocks, each with a second record
  # below its first one (out of order), over it at once (patched), over it
  # after every other block's (rewritten, as two files joined), and once more
  # so (rewritten-twice, three files joined), the last also with four lines in
  # every block (rewritten-twice-4).
  local kind
  for kind in sparse patched rewritten rewritten-twice rewritten-twice-4; do
    echo "=== checksums over the whole space of the $kind file, against one read"
    "$native/checksum_bench" "make-$kind" "$work/$kind.hex" >/dev/null
    stat -c %s "$work/$kind.hex" >"$dir/checksum-$kind.size"
    section "$dir" "checksum-$kind-native" "$native/checksum_bench" time-sparse "$work/$kind.hex"
    if [ $have_wine -eq 1 ]; then
      section "$dir" "checksum-$kind-win32" "$wine_run" "$win32/checksum_bench.exe" time-sparse \
        "$(to_wine "$work/$kind.hex")"
    fi
    if [ $have_wine64 -eq 1 ]; then
      section "$dir" "checksum-$kind-win64" "$wine64_run" "$win64/checksum_bench.exe" time-sparse \
        "$(to_wine "$work/$kind.hex")"
    fi
  done

  echo "=== the Python package against python3-intelhex"
  section "$dir" python /usr/bin/python3 bench/python_bench.py build/native --json "$dir/python.json"

  # The benchmark fails (exit 1) below its required speed-up; the figures
  # file says so in the cell rather than losing the other figures of the run.
  echo "=== bit operations against a bit loop"
  section "$dir" bits-native "$native/bit_operations_bench" || echo $? >"$dir/bits-native.failed"
  if [ $have_wine -eq 1 ]; then
    section "$dir" bits-win32 "$wine_run" "$win32/bit_operations_bench.exe" || echo $? >"$dir/bits-win32.failed"
  fi
}

started=$(date +%s)
{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  echo "cores: $(nproc)"
  echo "memory: $(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "system: $(uname -sr)"
  echo "wine: $(wine --version 2>/dev/null || echo none)"
  echo "commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo ' with changes')"
  echo "runs: $runs"
  echo "win32: $have_wine"
  echo "win64: $have_wine64"
  echo "load before: $(load)"
} >"$raw/machine"
for run in $(seq 1 "$runs"); do
  echo
  echo "##### run $run of $runs (load average: $(load))"
  mkdir -p "$raw/run-$run"
  load >"$raw/run-$run/load-before"
  one_run "$raw/run-$run"
  load >"$raw/run-$run/load-after"
done
{
  echo "load after: $(load)"
  echo "seconds: $(($(date +%s) - started))"
} >>"$raw/machine"

mkdir -p "$(dirname "$output")"
partial=$(mktemp "$output.XXXXXX")
chmod 644 "$partial"
/usr/bin/python3 bench/write_benchmarks.py "$raw" bench/benchmarks.md.in >"$partial"
mv "$partial" "$output"
echo
echo "run_all.sh: $runs runs in $(($(date +%s) - started)) s; the figures are in $output"
