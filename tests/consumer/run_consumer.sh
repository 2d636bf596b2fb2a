#!/usr/bin/env bash
# Builds a tiny C host against the packaged library and runs it.
#
#   run_consumer.sh find-package BUILD_DIR WORK_DIR   install BUILD_DIR, find_package(Tarvek)
#   run_consumer.sh pkg-config   BUILD_DIR WORK_DIR   install BUILD_DIR, pkg-config tarvek
#   run_consumer.sh mingw        PACKAGE_DIR WORK_DIR WINE_RUN...   link libTarvek.dll.a
#   run_consumer.sh msvc         PACKAGE_DIR WORK_DIR WINE_RUN...   link Tarvek.lib with clang and lld-link
#
# TARVEK_WINDOWS_ARCH=x86_64 builds the 64-bit Windows host instead.
set -euo pipefail
mode=$1 from=$2 work=$3
arch=${TARVEK_WINDOWS_ARCH:-i686}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

case $mode in
  find-package)
    cmake --install "$from" --prefix "$work/prefix" >/dev/null
    cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$work/build" >/dev/null
    "$work/build/consumer"
    ;;
  pkg-config)
    cmake --install "$from" --prefix "$work/prefix" >/dev/null
    export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
    [ "$(pkg-config --modversion tarvek)" = 1.2.9.129 ]
    # shellcheck disable=SC2046
    cc -o "$work/consumer" "$here/consumer.c" $(pkg-config --cflags --libs tarvek) \
       -Wl,-rpath,"$work/prefix/lib"
    "$work/consumer"
    ;;
  mingw|msvc)
    wine_run=("${@:4}")
    cp "$from/Tarvek.dll" "$work/"
    if [ "$mode" = mingw ]; then
      "$arch-w64-mingw32-gcc" -Wall -Wextra -Werror -I"$from" -o "$work/consumer.exe" "$here/consumer.c" \
        -L"$from" -lTarvek -static-libgcc
    else
      clang --target="$arch-pc-windows-msvc" -ffreestanding -Wall -Wextra -Werror -I"$from" \
        -c "$here/consumer_no_runtime.c" -o "$work/consumer.obj"
      lld-link -nologo -nodefaultlib -entry:consumer_entry -subsystem:console \
        -out:"$work/consumer.exe" "$work/consumer.obj" "$from/Tarvek.lib"
    fi
    # Linked, not loaded: the import table names the DLL.
    imports=$("$arch-w64-mingw32-objdump" -p "$work/consumer.exe")
    grep -q 'DLL Name: Tarvek.dll' <<<"$imports"
    "${wine_run[@]}" "$work/consumer.exe"
    ;;
  *)
    echo "run_consumer.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
