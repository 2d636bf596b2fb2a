#!/usr/bin/env bash
# Installs every Debian package that the native and the Windows build, and their
# tests, need. Safe to run again: it installs only what is missing.
# Not root: prints the commands to run instead.
set -euo pipefail

packages=(
  cmake ninja-build g++ googletest          # native build and tests
  g++-mingw-w64-i686-posix                  # the 32-bit DLL (posix threads: GoogleTest needs std::mutex)
  g++-mingw-w64-x86-64-posix                # the 64-bit DLL
  wine wine32:i386 wine64                   # runs the DLLs' tests
  xvfb xauth x11-apps x11-utils xdotool imagemagick  # headless X server, screenshots, clicks
  llvm clang                                # llvm-rc (with clang as its preprocessor) for the dialog templates
  libclang-rt-14-dev                        # libFuzzer and the sanitizer runtimes for clang (fuzz preset)
  srecord python3-intelhex                  # peers that the HEX tests and benchmark compare with
  python3-venv                              # the Python package's pip install into a virtual environment
  lld pkgconf                               # the consumer tests: lld-link for Tarvek.lib, pkg-config
)

missing=()
for package in "${packages[@]}"; do
  # dpkg-query names an installed package's status; anything else counts as missing.
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done

need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

if [ ${#missing[@]} -eq 0 ] && [ $need_i386 -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

apt_line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: not root; run these as root:"
  [ $need_i386 -eq 1 ] && echo "  dpkg --add-architecture i386"
  echo "  apt-get update"
  echo "  $apt_line"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
[ $need_i386 -eq 1 ] && dpkg --add-architecture i386
apt-get update -qq
echo "setup: installing ${missing[*]}"
$apt_line -qq
