#!/usr/bin/env bash
# Compiles the header consumers (header_linked.c, header_loaded.c and the
# image library's image_header_linked.c, image_header_loaded.c) as
# C89, C99, C11, C++98, C++11 and C++17 with one family of compilers, every
# warning an error. The header is found with -I, not as a system header, so
# none of its warnings is hidden.
#
#   compile_header.sh gcc   WORK_DIR   gcc, g++: -Wall -Wextra -pedantic
#   compile_header.sh clang WORK_DIR   clang, clang++: -Weverything -pedantic
#   compile_header.sh mingw WORK_DIR   i686-w64-mingw32-gcc, -g++: -Wall -Wextra -pedantic
#   compile_header.sh msvc  WORK_DIR   clang --target=i686-pc-windows-msvc: -Weverything -pedantic
#
# TARVEK_WINDOWS_ARCH=x86_64 takes the 64-bit Windows compilers instead.
#
# -Weverything less -Wc++98-compat from C++11 on: that group reports every
# C++11 feature as one C++98 lacks, here the noexcept that the header uses
# only from C++11; the C++98 compile shows the header's C++98 form is clean.
# The MSVC target has no C library here: -ffreestanding gives clang's own
# stdint.h.
set -euo pipefail
family=$1 work=$2
arch=${TARVEK_WINDOWS_ARCH:-i686}
here=$(cd "$(dirname "$0")" && pwd)
include=$(cd "$here/../../include" && pwd)
rm -rf "$work"
mkdir -p "$work"

case $family in
  gcc)   c=(gcc) cxx=(g++) warnings=(-Wall -Wextra -pedantic) cxx11_warnings=() ;;
  clang) c=(clang) cxx=(clang++) warnings=(-Weverything -pedantic) cxx11_warnings=(-Wno-c++98-compat) ;;
  mingw) c=("$arch-w64-mingw32-gcc") cxx=("$arch-w64-mingw32-g++") warnings=(-Wall -Wextra -pedantic)
         cxx11_warnings=() ;;
  msvc)  c=(clang --target="$arch-pc-windows-msvc" -ffreestanding)
         cxx=(clang++ --target="$arch-pc-windows-msvc" -ffreestanding)
         warnings=(-Weverything -pedantic) cxx11_warnings=(-Wno-c++98-compat) ;;
  *) echo "compile_header.sh: unknown compiler family $family" >&2; exit 2 ;;
esac

failed=0
compile() {  # standard, then the compiler, its language and warning options
  local standard=$1
  shift
  for source in header_linked header_loaded image_header_linked image_header_loaded; do
    local command=("$@" -Werror -I"$include" -c "$here/$source.c" -o "$work/$source.$standard.o")
    if "${command[@]}"; then
      echo "ok      $standard $source.c"
    else
      echo "FAILED  $standard $source.c: ${command[*]}"
      failed=1
    fi
  done
}

for standard in c89 c99 c11; do compile "$standard" "${c[@]}" -std="$standard" "${warnings[@]}"; done
compile c++98 "${cxx[@]}" -x c++ -std=c++98 "${warnings[@]}"
for standard in c++11 c++17; do
  compile "$standard" "${cxx[@]}" -x c++ -std="$standard" "${warnings[@]}" "${cxx11_warnings[@]}"
done
exit $failed
