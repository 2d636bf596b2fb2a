// Native implementation of the platform services.
#include "host/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool text_mode_line_ends() noexcept { return false; }

FileHandle open_for_reading(const char* name) noexcept {
    int descriptor;
    do descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor < 0 ? no_file : descriptor;
}

FileHandle open_for_appending(const char* name) noexcept {
    int descriptor;
    do descriptor = ::open(name, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor < 0 ? no_file : descriptor;
}

std::int64_t file_size(FileHandle file) noexcept {
    struct stat status {};
    if (::fstat(static_cast<int>(file), &status) != 0) return -1;
    return S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : 0;
}

std::ptrdiff_t read_file(FileHandle file, void* buffer, std::size_t size) noexcept {
    ssize_t count;
    do count = ::read(static_cast<int>(file), buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

bool write_file(FileHandle file, const void* data, std::size_t size) noexcept {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = ::write(static_cast<int>(file), next, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        next += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool close_file(FileHandle file) noexcept {
    // close() reports delayed write errors (network file systems, quotas);
    // after EINTR the descriptor is gone already, so it is not retried.
    return ::close(static_cast<int>(file)) == 0 || errno == EINTR;
}

// ---- the debug log

// ---- timer, random numbers, system queries

}  // namespace tarvek::platform
