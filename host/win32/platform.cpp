// Windows implementation of the platform services.
#include "host/platform.h"

#include <windows.h>
#include <commctrl.h>

namespace tarvek::platform {

void module_file_name(void* instance, char* buffer, std::size_t size) noexcept {
    // A path that does not fit comes back cut to size characters; older
    // systems leave it without a terminator, so put one in.
    const DWORD length =
        GetModuleFileNameA(static_cast<HMODULE>(instance), buffer, static_cast<DWORD>(size));
    if (size != 0 && length >= size) buffer[size - 1] = '\0';
}

void init_common_controls() noexcept { InitCommonControls(); }

// ---- files of the HEX services

// ---- the debug log

TimeOfDay local_time_of_day() noexcept {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::FILE* open_debug_log() noexcept {
    // Text mode: the C runtime stores each line feed as CR LF.
    return std::fopen("c:\\_VelmoraLogFile.htm", "w+");
}

// ---- timer, random numbers, system queries

}  // namespace tarvek::platform
