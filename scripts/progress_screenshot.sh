#!/usr/bin/env bash
# Runs "tarvek.exe progress" under Wine on the X display given in DISPLAY (a
# headless one from xvfb-run), saves a PNG screenshot of the dialog at 100 %
# and prints its path.
#
#   scripts/progress_screenshot.sh PNG
set -euo pipefail
cd "$(dirname "$0")/.."
png=$1
out=build/demo/progress.out
mkdir -p "$(dirname "$png")" build/demo
export WINEPREFIX=$PWD/build/win32/wineprefix
# A Wine session started without a display keeps its windows off X; so does
# one that outlives its X server. The kill only asks; a program started
# while the old server still goes down fails, so wait until it has.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

build/win32/wine-run.sh build/win32/bin/tarvek.exe progress "Writing copy.hex (demo)" \
  --delay-ms 10 --hold-ms 1500 >"$out" &
tool=$!
shown=""
for _ in $(seq 1 200); do
  if grep -q '100 %' "$out" 2>/dev/null; then shown=yes; break; fi
  sleep 0.05
done
tr -d '\r' <"$out"
[ -n "$shown" ] || { echo "the dialog did not reach 100 %" >&2; exit 1; }
window=$(xdotool search --name '^Please wait' | head -n 1)
[ -n "$window" ] || { echo "no dialog window on the display" >&2; exit 1; }
sleep 0.3  # let the dialog paint its last position
xwd -silent -id "$window" | convert xwd:- "png:$png"
wait "$tool"
echo "screenshot of the dialog at 100 %: $PWD/$png"
