# Cross build of the 64-bit DLL with MinGW-w64 (x86_64).
set(TARVEK_MINGW_CPU x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
