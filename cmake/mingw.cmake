# Cross build of a Windows DLL with MinGW-w64, for the processor that the
# including toolchain file names in TARVEK_MINGW_CPU (i686 or x86_64). The
# -posix compilers have std::thread and std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TARVEK_MINGW_CPU})

set(CMAKE_C_COMPILER ${TARVEK_MINGW_CPU}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVEK_MINGW_CPU}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${TARVEK_MINGW_CPU}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVEK_MINGW_CPU}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
