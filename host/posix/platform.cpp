// Native implementation of the platform services.
#include "host/platform.h"

#include <dlfcn.h>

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

}  // namespace tarvek::platform
