#!/usr/bin/env bash
# python3 -m pip install ./python into a fresh virtual environment, offline:
# the package and the build's libraries inside it, imported from another
# folder with an empty environment (no TARVEK_LIBRARY, no PYTHONPATH, no
# LD_LIBRARY_PATH), and used.
#
#   pip_install_test.sh SOURCE_DIR LIBRARY_DIR WORK_DIR PYTHON
set -euo pipefail
source_dir=$1 library_dir=$2 work=$3 python=$4
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv "$work/venv" || { echo "no venv module (Debian: python3-venv)" >&2; exit 1; }
# A copy of the package's folder, so that pip writes nothing into the sources.
cp -r "$source_dir/python" "$work/source"
rm -rf "$work/source/tests"
for isolation in "" --no-build-isolation; do
  env TARVEK_LIBRARY_DIR="$library_dir" PIP_NO_INDEX=1 PIP_FIND_LINKS= \
    "$work/venv/bin/python" -m pip install --quiet --force-reinstall $isolation "$work/source"
  answer=$(cd "$work" && env -i "$work/venv/bin/python" -B -c '
import os, tarvek
from tarvek import _image_library
folder = os.path.dirname(tarvek.__file__)
print(os.path.dirname(tarvek.library_path()) == folder, _image_library.file_path() == os.path.join(folder, _image_library.LIBRARY_NAME))
image = tarvek.Image.from_bytes(":0400100001020304E2\n:00000001FF\n")
image[0x14] = 5
image.save("saved.hex")
print(tarvek.Image.from_file("saved.hex").segments()[0].data.hex(), os.path.isfile(os.path.join(folder, "py.typed")))
try:
    tarvek.Image.from_file("missing.hex")
except FileNotFoundError as error:
    print(type(error).__name__)
')
  echo "$answer"
  [ "$answer" = "$(printf 'True True\n0102030405 True\nHexFileNotFoundError')" ] || {
    echo "pip install ${isolation:-with build isolation}: the package does not work from the environment" >&2; exit 1; }
done
echo "pip_install_test: the package installs into a virtual environment with its libraries"
