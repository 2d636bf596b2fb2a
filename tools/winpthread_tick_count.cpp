// The command's own GetTickCount64 for the threads library, so that it runs
// where the DLL loads (Windows only).
//
// The -posix MinGW compilers link winpthread into every program that uses
// C++ exceptions: libstdc++'s exception runtime takes its locks through it.
// The toolchain's winpthread, built for Windows Vista and later, times its
// waits (_pthread_wait_for_single_object and _multiple_objects) with
// GetTickCount64, which Windows XP lacks. An import is a pointer that the
// loader fills; defined here under the import's name, it is taken before
// kernel32's import library is searched, so the import table never names
// GetTickCount64 (ImportTable.EveryImportExistsOnTheOldestSystem in
// tests/windows_module_test.cpp). The waits get the count that winpthread
// itself uses when built for older systems, milliseconds of the performance
// counter; only differences of it matter. A call of
// GetTickCount64 of the command's own would fail to link, its import's
// pointer clashing with this one.
#include <windows.h>

namespace {

// From Windows XP on, both calls always succeed.
ULONGLONG WINAPI milliseconds_since_start() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const auto per_second = static_cast<ULONGLONG>(frequency.QuadPart);
    const auto ticks = static_cast<ULONGLONG>(count.QuadPart);
    return ticks / per_second * 1000 + ticks % per_second * 1000 / per_second;
}

}  // namespace

// The import's pointer under its linker name: i386 names carry the stdcall
// decoration, x64 names none.
#if defined(_WIN64)
extern "C" ULONGLONG(WINAPI* tick_count_import)() asm("__imp_GetTickCount64");
#else
extern "C" ULONGLONG(WINAPI* tick_count_import)() asm("__imp__GetTickCount64@0");
#endif
ULONGLONG(WINAPI* tick_count_import)() = milliseconds_since_start;
