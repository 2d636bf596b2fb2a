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

// ---- timer, random numbers, system queries

void pause_thread(std::uint32_t milliseconds) noexcept { Sleep(milliseconds); }

std::uint32_t version_word() noexcept { return GetVersion(); }

std::uint32_t major_version() noexcept {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
    GetVersionExA(&info);  // a failure leaves the zeroed record: major version 0
    return info.dwMajorVersion;
}

}  // namespace tarvek::platform
