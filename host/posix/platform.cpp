// Native implementation of the platform services.
#include "host/platform.h"

#include <dlfcn.h>
#include <time.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace tarvek::platform {

void module_file_name(void* instance, char* buffer, std::size_t size) noexcept {
    // The native "instance" is an address inside the library; the loader
    // knows which file it was mapped from.
    Dl_info info{};
    const char* path = "";
    if (dladdr(instance, &info) != 0 && info.dli_fname != nullptr) path = info.dli_fname;
    if (size == 0) return;
    const std::size_t length = std::min(std::strlen(path), size - 1);
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
}

void init_common_controls() noexcept {}  // no window system natively

// ---- files of the HEX services

// ---- the debug log

// ---- timer, random numbers, system queries

void pause_thread(std::uint32_t milliseconds) noexcept {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// This is not a Windows system, so neither of the NT family nor Vista or
// later: a version word with bit 31 set makes IsWinNT and IsWinVista both
// answer 0, and there is no version record to read.
std::uint32_t version_word() noexcept { return 0x80000000u; }
std::uint32_t major_version() noexcept { return 0; }

}  // namespace tarvek::platform
