# Cross build of the 32-bit DLL with MinGW-w64 (i686).
set(TARVEK_MINGW_CPU i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
