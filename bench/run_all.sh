#!/usr/bin/env bash
# Every benchmark in one run, natively and (when built) the DLLs under Wine,
# the 32-bit one and the 64-bit one, with the machine's load before each: the
# figures of the README's tables.
#
#   bench/run_all.sh            (after scripts/run.sh or both builds)
set -euo pipefail
cd "$(dirname "$0")/.."
native=build/native/bin
win32=build/win32/bin
wine_run=build/win32/wine-run.sh
have_wine=0
[ -x "$wine_run" ] && [ -f "$win32/hex_bench.exe" ] && have_wine=1
win64=build/win64/bin
wine64_run=build/win64/wine-run.sh
have_wine64=0
[ -x "$wine64_run" ] && [ -f "$win64/hex_bench.exe" ] && have_wine64=1
work=$(mktemp -d /tmp/tarvek-bench-all-XXXXXX)
trap 'rm -rf "$work"' EXIT
to_wine() { echo "Z:${1//\//\\}"; }
load() { echo "(load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores)"; }

echo "=== the tarvek command against its peers, whole process against whole process $(load)"
if [ $have_wine -eq 1 ]; then
  /usr/bin/python3 bench/run_tool_peers.py "$native/hex_bench" "$native/tarvek" "$win32/tarvek.exe" "$wine_run"
else
  /usr/bin/python3 bench/run_tool_peers.py "$native/hex_bench" "$native/tarvek"
fi

echo
echo "=== the command's info and diff on 100,000 segments, against one read of each input $(load)"
if [ $have_wine -eq 1 ] && [ -f "$win32/segments_bench.exe" ]; then
  /usr/bin/python3 bench/run_segment_bench.py "$native/segments_bench" "$native/tarvek" \
    --wine "$win32/segments_bench.exe" "$win32/tarvek.exe" "$wine_run"
else
  /usr/bin/python3 bench/run_segment_bench.py "$native/segments_bench" "$native/tarvek"
fi

echo
echo "=== reader and writer in-process against their floors $(load)"
"$native/hex_bench" image "$work/image.bin" >/dev/null
"$native/hex_bench" write "$work/image.bin" "$work/image.hex" >/dev/null
echo "--- native"
"$native/hex_bench" floors "$work/image.bin" "$work/image.hex"
if [ $have_wine -eq 1 ]; then
  echo "--- Tarvek.dll under Wine"
  "$wine_run" "$win32/hex_bench.exe" floors "$(to_wine "$work/image.bin")" "$(to_wine "$work/image.hex")"
fi
if [ $have_wine64 -eq 1 ]; then
  echo "--- the 64-bit Tarvek.dll under Wine"
  "$wine64_run" "$win64/hex_bench.exe" floors "$(to_wine "$work/image.bin")" "$(to_wine "$work/image.hex")"
fi

if [ -x "$native/small_calls_bench" ]; then
  echo
  echo "=== every HEX export on small and large files against open, read and close $(load)"
  mkdir -p "$work/small"
  echo "--- native"
  "$native/small_calls_bench" "$work/small"
  if [ $have_wine -eq 1 ] && [ -f "$win32/small_calls_bench.exe" ]; then
    echo "--- Tarvek.dll under Wine"
    "$wine_run" "$win32/small_calls_bench.exe" "$(to_wine "$work/small")"
  fi
  if [ $have_wine64 -eq 1 ] && [ -f "$win64/small_calls_bench.exe" ]; then
    echo "--- the 64-bit Tarvek.dll under Wine"
    "$wine64_run" "$win64/small_calls_bench.exe" "$(to_wine "$work/small")"
  fi
fi

echo
# The five files of checksum_bench: 65536 blocks, each with a second record
# below its first one (out of order), over it at once (patched), over it
# after every other block's (rewritten, as two files joined), and once more
# so (rewritten-twice, three files joined), the last also with four lines in
# every block (rewritten-twice-4).
for kind in sparse patched rewritten rewritten-twice rewritten-twice-4; do
  echo "=== checksums over the whole space of the $kind file, against one read $(load)"
  "$native/checksum_bench" "make-$kind" "$work/$kind.hex" >/dev/null
  echo "--- native"
  "$native/checksum_bench" time-sparse "$work/$kind.hex"
  if [ $have_wine -eq 1 ]; then
    echo "--- Tarvek.dll under Wine"
    "$wine_run" "$win32/checksum_bench.exe" time-sparse "$(to_wine "$work/$kind.hex")"
  fi
  if [ $have_wine64 -eq 1 ]; then
    echo "--- the 64-bit Tarvek.dll under Wine"
    "$wine64_run" "$win64/checksum_bench.exe" time-sparse "$(to_wine "$work/$kind.hex")"
  fi
  echo
done

echo "=== the Python package against python3-intelhex $(load)"
/usr/bin/python3 bench/python_bench.py build/native

echo
echo "=== bit operations against a bit loop $(load)"
echo "--- native"
"$native/bit_operations_bench"
if [ $have_wine -eq 1 ]; then
  echo "--- Tarvek.dll's code under Wine"
  "$wine_run" "$win32/bit_operations_bench.exe"
fi
