#!/usr/bin/env bash
# The main job: installs what is missing, builds the native library and
# Tarvek.dll, and runs a small host program against each, loading the library
# as a host does.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

echo "--- native host (dlopen)"
build/native/bin/tarvek_host
echo "--- Windows host under Wine (LoadLibraryA)"
build/win32/wine-run.sh build/win32/bin/tarvek_host.exe
