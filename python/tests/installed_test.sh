#!/usr/bin/env bash
# The package as cmake --install lays it out, imported by Debian's python3
# with an empty environment (env -i: no TARVEK_LIBRARY, no PYTHONPATH, no
# LD_LIBRARY_PATH), so it must find the installed libtarvek.so, and
# libtarvek_image.so beside it, by itself.
#
#   installed_test.sh BUILD_DIR WORK_DIR PYTHON CMAKE
#
# A private prefix is not on the interpreter's path: the package is
# imported with its site folder as the working directory, which python3 -c
# puts first on sys.path. /usr/local's folder is on the path already.
set -euo pipefail
build=$1 work=$2 python=$3 cmake=$4
rm -rf "$work"
mkdir -p "$work"
version=$("$python" -c "import sys; print('%d.%d' % sys.version_info[:2])")

check() {  # check SITE_DIR LIBRARY_DIR: imports there, loads the library from there
  local site=$1 library_dir=$2
  [ -f "$site/tarvek/_location.py" ] || { echo "no package in $site" >&2; ls -R "$work" >&2; exit 1; }
  local answer
  answer=$(cd "$site" && env -i "$python" -B -c \
    'import tarvek; print(tarvek.version()); print(tarvek.library_path()); print(tarvek.__file__)
from tarvek import _image_library; print(_image_library.library is not None, _image_library.file_path())')
  echo "$answer"
  local lines
  mapfile -t lines <<<"$answer"
  [ "${lines[0]}" = 1.2.9.129 ] || { echo "version ${lines[0]}" >&2; exit 1; }
  case ${lines[1]} in
    "$(realpath "$library_dir")"/libtarvek.so.1*) ;;
    *) echo "loaded ${lines[1]}, not the library in $library_dir" >&2; exit 1 ;;
  esac
  case ${lines[2]} in
    "$site"/tarvek/__init__.py) ;;
    *) echo "imported ${lines[2]}, not the package in $site" >&2; exit 1 ;;
  esac
  # The image library, from the same folder, so that read opens a file once.
  case ${lines[3]} in
    "True $(dirname "${lines[1]}")"/libtarvek_image.so.1) ;;
    *) echo "image library: ${lines[3]}, not beside ${lines[1]}" >&2; exit 1 ;;
  esac
  # Nothing but the package's sources (no bytecode) was installed.
  [ -z "$(find "$site" -name '__pycache__')" ]
}

# A private prefix: Debian's layout below it.
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
check "$work/prefix/lib/python$version/dist-packages" "$work/prefix/lib"

# The tree moved whole still finds its own library.
mv "$work/prefix" "$work/moved"
check "$work/moved/lib/python$version/dist-packages" "$work/moved/lib"

# /usr (staged with DESTDIR): Debian's folder for its own packages.
DESTDIR="$work/staged" "$cmake" --install "$build" --prefix /usr >/dev/null
libdir=$(find "$work/staged/usr" -name libtarvek.so.1 -printf '%h\n')
check "$work/staged/usr/lib/python3/dist-packages" "$libdir"
echo "installed_test: the installed package loads its own library"
