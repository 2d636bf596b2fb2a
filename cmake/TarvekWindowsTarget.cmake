# What differs between the 32-bit and the 64-bit Windows build: the names of
# the toolchain's pieces, Wine's prefix kind, and the oldest system the DLL
# and the command are made for. Everything else is the same sources and the
# same rules.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TARVEK_WINDOWS_BITS 64)
  set(TARVEK_PACKAGE_ARCH win64)
  set(TARVEK_WINE_ARCH win64)
  set(TARVEK_MINGW_TRIPLET x86_64-w64-mingw32)
  set(TARVEK_DLLTOOL_MACHINE i386:x86-64)
  # x64 unwinds through SEH tables: the shared runtime a host may bring.
  set(TARVEK_SHARED_LIBGCC libgcc_s_seh-1.dll)
  # Windows 7 SP1 is the oldest x64 system the binaries are made for.
  set(TARVEK_WINDOWS_MAJOR 6)
  set(TARVEK_WINDOWS_MINOR 1)
  # Every import of the XP list, and those of the x64 list.
  set(TARVEK_IMPORT_ALLOW_LISTS ${CMAKE_SOURCE_DIR}/tests/windows_xp_imports.txt
                                ${CMAKE_SOURCE_DIR}/tests/windows_7_x64_imports.txt)
  # The package's README.txt.
  set(TARVEK_README_CPU x64)
  set(TARVEK_README_OTHER_BITS 32)
  set(TARVEK_README_CONVENTION "Every function follows the one x64 calling convention (the first four
arguments in registers, the caller owning the stack) and is exported under
its plain name: readhexfilechecksum.")
  set(TARVEK_README_IMPORT_NAMES "Tarvek.lib is made by llvm-dlltool. In an x64 import library the symbols
carry no underscore (readhex, __imp_readhex), and each function is imported
by its name (readhex), which is the name the DLL exports.")
else()
  set(TARVEK_WINDOWS_BITS 32)
  set(TARVEK_PACKAGE_ARCH win32)
  set(TARVEK_WINE_ARCH win32)
  set(TARVEK_MINGW_TRIPLET i686-w64-mingw32)
  set(TARVEK_DLLTOOL_MACHINE i386)
  set(TARVEK_SHARED_LIBGCC libgcc_s_dw2-1.dll)
  # Windows XP SP3.
  set(TARVEK_WINDOWS_MAJOR 5)
  set(TARVEK_WINDOWS_MINOR 1)
  set(TARVEK_IMPORT_ALLOW_LISTS ${CMAKE_SOURCE_DIR}/tests/windows_xp_imports.txt)
  # The i386 convention promises a stack aligned to 4 bytes, and MSVC and
  # Delphi hosts and threads started by CreateThread call with no more; GCC
  # assumes 16, and the SSE2 code keeps 16-byte values on the stack. So every
  # way in from outside (the exports, the dialog procedure, the module's
  # entry) is compiled to assume 4 and realigns its frame; the code inside
  # keeps 16 from there on. Given to all the code, the option made every
  # function that calls another realign and the 46 MB checksum 28 % slower
  # (bench/checksum_bench). tests/stack_alignment_test.cpp shows it.
  set(TARVEK_ENTRY_STACK_OPTIONS -mincoming-stack-boundary=2)
  # The loader's way in, ahead of the C runtime's own entry, which runs the
  # static constructors and destructors and DllMain (module/win32/dll_entry.cpp).
  set(TARVEK_MODULE_ENTRY _tarvek_module_entry@12)
  set(TARVEK_README_CPU "32-bit x86")
  set(TARVEK_README_OTHER_BITS 64)
  set(TARVEK_README_CONVENTION "Every function is cdecl (the caller removes the arguments from the stack)
and is exported under its plain, undecorated name: readhexfilechecksum, not
_readhexfilechecksum or readhexfilechecksum@12.")
  set(TARVEK_README_IMPORT_NAMES "Tarvek.lib is made by llvm-dlltool. As in every i386 import library, its
symbols carry the cdecl underscore (_readhex, __imp__readhex), and each
function is imported by its undecorated name (readhex), which is the name
the DLL exports.")
endif()

# tarvek_windows_header(target subsystem): the PE header of a binary that
# ships says the oldest system above (OS and subsystem version), as its
# imports keep to it (TARVEK_IMPORT_ALLOW_LISTS), instead of the linker's
# default. subsystem is windows for the DLL, which has windows of its own, and
# console for the command.
function(tarvek_windows_header target subsystem)
  set(version ${TARVEK_WINDOWS_MAJOR}.${TARVEK_WINDOWS_MINOR})
  target_link_options(${target} PRIVATE -Wl,--subsystem,${subsystem}:${version}
    -Wl,--major-os-version,${TARVEK_WINDOWS_MAJOR} -Wl,--minor-os-version,${TARVEK_WINDOWS_MINOR})
endfunction()
