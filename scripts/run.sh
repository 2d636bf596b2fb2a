#!/usr/bin/env bash
# The main job: installs what is missing, builds the native library and
# Tarvek.dll (32- and 64-bit), then runs a short host session with the tarvek
# command on the example image examples/demo-firmware.hex, natively
# (libtarvek.so) and under Wine (the 32-bit Tarvek.dll in a 32-bit process,
# the 64-bit one in a 64-bit process): reads the image, prints its range, start
# address and checksums, writes it back to a new HEX file, shows that srec_cat
# reads the same image from it, and writes a few lines to the debug log.
# Under Wine on a headless X server it then shows the progress dialog running
# to 100 % and saves a screenshot of it. Files go to build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
for preset in native win32 win64; do
  echo "=== building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

example=$root/examples/demo-firmware.hex
rm -rf build/demo
mkdir -p build/demo/native build/demo/win32 build/demo/win64

field() { awk -v name="$1" -F': *' '$1 == name { print $2 }' | tr -d '\r'; }

# session LABEL FOLDER TOOL...: the host session with the tarvek command TOOL.
session() {
  local label=$1 folder=$2
  shift 2
  local tool=("$@")
  cd "$folder"
  echo
  echo "=== $label"
  "${tool[@]}" version
  echo "--- tarvek info demo-firmware.hex"
  cp "$example" demo-firmware.hex
  local info lowest highest start
  info=$("${tool[@]}" info demo-firmware.hex)
  echo "$info"
  lowest=$(field "lowest address" <<<"$info")
  highest=$(field "highest address" <<<"$info")
  start=$(field "start address" <<<"$info")
  echo "--- read the image and write it back to a new HEX file"
  "${tool[@]}" read demo-firmware.hex "$lowest" "$highest" -o image.bin
  "${tool[@]}" write image.bin "$lowest" -o copy.hex --start-address "$start"
  "${tool[@]}" info copy.hex | sed -n 2,6p
  echo "--- srec_cat reads both files"
  local size=$((highest - lowest + 1))
  for file in demo-firmware.hex copy.hex; do
    # copy.hex has no End Of File record (the library writes none): srec_cat warns.
    srec_cat "$file" -intel -fill 0xFF "$lowest" $((highest + 1)) -offset -"$lowest" \
      -o "$file.srec_cat.bin" -binary 2>/dev/null
  done
  if cmp -s demo-firmware.hex.srec_cat.bin copy.hex.srec_cat.bin && cmp -s image.bin copy.hex.srec_cat.bin; then
    echo "srec_cat reads the same $size bytes at $lowest..$highest from copy.hex as from demo-firmware.hex"
  else
    echo "srec_cat reads a different image from copy.hex" >&2
    exit 1
  fi
  srec_info copy.hex -intel 2>/dev/null | grep -i 'start address'
  echo "--- debug log"
  "${tool[@]}" log --color navy "demo: read demo-firmware.hex, $lowest..$highest, start address $start" \
    "demo: wrote copy.hex" "demo: srec_cat reads the same image from it" | tr -d '\r'
  cd "$root"
}

session "native host: build/native/bin/tarvek (dlopen libtarvek.so)" build/demo/native "$root/build/native/bin/tarvek"
session "Windows host under Wine: build/win32/bin/tarvek.exe (LoadLibraryA Tarvek.dll)" build/demo/win32 \
  "$root/build/win32/wine-run.sh" "$root/build/win32/bin/tarvek.exe"
echo "(under Wine c:\\ is $root/build/win32/wineprefix/drive_c: the log is $root/build/win32/wineprefix/drive_c/_VelmoraLogFile.htm)"
session "64-bit Windows host under Wine: build/win64/bin/tarvek.exe (LoadLibraryA the 64-bit Tarvek.dll)" \
  build/demo/win64 "$root/build/win64/wine-run.sh" "$root/build/win64/bin/tarvek.exe"
echo "(the 64-bit prefix: the log is $root/build/win64/wineprefix/drive_c/_VelmoraLogFile.htm)"

echo
echo "=== the progress dialog under Wine on a headless X server"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/progress_screenshot.sh build/demo/progress-dialog.png
else
  echo "xvfb-run is missing: no screenshot"
fi
