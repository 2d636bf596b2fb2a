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
    cd "$work"
    "$work/build/consumer"
    ;;
  pkg-config)
    cmake --install "$from" --prefix "$work/prefix" >/dev/null
    export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
    [ "$(pkg-config --modversion tarvek)" = 1.2.9.129 ]
    # shellcheck disable=SC2046
    cc -o "$work/consumer" "$here/consumer.c" $(pkg-config --cflags --libs tarvek) \
       -Wl,-rpath,"$work/prefix/lib"
    cd "$work"
    "$work/consumer"
    ;;
  mingw|msvc)
    wine_run=("${@:4}")
    cp "$from/Tarvek.dll" "$work/"
    if [ "$mode" = mingw ]; then
      "$arch-w64-mingw32-gcc" -Wall -Wextra -Werror -I"$from" -o "$work/consumer.exe" "$here/consumer.c" \
        -L"$from" -lTarvek -static-libgcc
    else
      # The kernel32 functions the consumer names, as an import library of
      # the same kind as Tarvek.lib (stdcall names carry their @ size on i386).
      if [ "$arch" = i686 ]; then
        machine=i386 sizes=(@24 @8 @8 @4)
      else
        machine=i386:x86-64 sizes=("" "" "" "")
      fi
      functions=(CreateThread WaitForSingleObject GetExitCodeThread CloseHandle)
      {
        echo "LIBRARY kernel32.dll"
        echo "EXPORTS"
        for i in "${!functions[@]}"; do echo "    ${functions[$i]}${sizes[$i]}"; done
      } > "$work/kernel32.def"
      "$(command -v llvm-dlltool || command -v llvm-dlltool-14)" -m "$machine" -k \
        -d "$work/kernel32.def" -l "$work/kernel32.lib"
      clang --target="$arch-pc-windows-msvc" -ffreestanding -Wall -Wextra -Werror -I"$from" \
        -c "$here/consumer_no_runtime.c" -o "$work/consumer.obj"
      lld-link -nologo -nodefaultlib -entry:consumer_entry -subsystem:console \
        -out:"$work/consumer.exe" "$work/consumer.obj" "$from/Tarvek.lib" "$work/kernel32.lib"
    fi
    # Linked, not loaded: the import table names the DLL.
    imports=$("$arch-w64-mingw32-objdump" -p "$work/consumer.exe")
    grep -q 'DLL Name: Tarvek.dll' <<<"$imports"
    # The consumers write their HEX files into the current folder.
    cd "$work"
    "${wine_run[@]}" "$work/consumer.exe"
    ;;
  *)
    echo "run_consumer.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
