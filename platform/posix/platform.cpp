// Native implementation of the platform services.
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/heap.h"

namespace tarvek::platform {

namespace {

// The file that holds an address, as the loader names it. The loader keeps
// the name the host gave dlopen, which may be relative to a working directory
// the host changes later; such a name is made absolute while it still holds.
struct MappedFile {
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { std::free(absolute_name); }

    void* base = nullptr;           // where the file was mapped
    char* absolute_name = nullptr;  // the name made absolute (owned); null when it was already
};

MappedFile file_holding(const void* address) noexcept {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    // Without memory for the absolute name the loader's own name stands.
    char* absolute = info.dli_fname[0] != '\0' && info.dli_fname[0] != '/'
                         ? realpath(info.dli_fname, nullptr)
                         : nullptr;
    return {info.dli_fbase, absolute};
}

// Taken as the library is loaded, before any call of the host's can move it.
const MappedFile this_library = file_holding(reinterpret_cast<const void*>(&file_holding));

}  // namespace

void module_file_name(void* instance, char* buffer, std::size_t size) noexcept {
    // The native "instance" is an address inside the library.
    Dl_info info{};
    const char* path = "";
    if (dladdr(instance, &info) != 0 && info.dli_fname != nullptr) {
        path = info.dli_fbase == this_library.base && this_library.absolute_name != nullptr
                   ? this_library.absolute_name
                   : info.dli_fname;
    }
    if (size == 0) return;
    const std::size_t length = std::min(std::strlen(path), size - 1);
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
}

// ---- files of the HEX services

bool text_mode_line_ends() noexcept { return false; }

namespace {

// Opened without blocking (a FIFO without a writer would block a plain open).
// The flag stays: reads and writes of a regular file do not heed it, and
// clearing it would cost two calls on every open of a small file.
int open_without_blocking(const char* name, int flags) noexcept {
    int descriptor;
    do descriptor = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// The size of a regular file; -1 for anything else or on an error.
std::int64_t regular_file_size(int descriptor) noexcept {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace

FileHandle open_for_reading(const char* name, std::int64_t& size) noexcept {
    const int descriptor = open_without_blocking(name, O_RDONLY);
    if (descriptor < 0) return no_file;
    size = regular_file_size(descriptor);
    if (size < 0) {
        ::close(descriptor);
        return no_file;
    }
    return descriptor;
}

FileHandle open_for_appending(const char* name, std::int64_t& size) noexcept {
    // O_RDWR, not O_WRONLY: a FIFO opens at once for both, then is refused.
    const int descriptor = open_without_blocking(name, O_RDWR | O_APPEND | O_CREAT);
    if (descriptor < 0) return no_file;
    // flock belongs to the open file, so threads of one process exclude each
    // other as processes do; closing the file lets it go. The lock is first
    // asked for without waiting: when it is free, as it nearly always is,
    // the one fstat after it both refuses what is no regular file and gives
    // the size. Only before waiting for another writer is the file checked
    // first, so that nothing that is no regular file is ever waited for.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        bool locked = (errno == EWOULDBLOCK || errno == EINTR) && regular_file_size(descriptor) >= 0;
        while (locked && ::flock(descriptor, LOCK_EX) != 0) locked = errno == EINTR;
        if (!locked) {
            ::close(descriptor);
            return no_file;
        }
    }
    size = regular_file_size(descriptor);
    if (size < 0) {
        ::close(descriptor);
        return no_file;
    }
    return descriptor;
}

std::int64_t file_size(FileHandle file) noexcept {
    struct stat status {};
    if (::fstat(static_cast<int>(file), &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool truncate_file(FileHandle file, std::int64_t size) noexcept {
    int result;
    do result = ::ftruncate(static_cast<int>(file), static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::ptrdiff_t read_file(FileHandle file, void* buffer, std::size_t size) noexcept {
    ssize_t count;
    do count = ::read(static_cast<int>(file), buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

bool seek_file(FileHandle file, std::int64_t offset) noexcept {
    return offset >= 0 && ::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) == offset;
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

TimeOfDay local_time_of_day() noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second shows as 59, as on Windows, whose clock has no second 60.
    return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
            static_cast<int>(now.tv_nsec / 1000000)};
}

namespace {

constexpr const char* debug_log_file_name = "_VelmoraLogFile.htm";

// The log's path in the effective user's home directory, taken from the
// password database, not from the environment: the library reads no
// environment variables. Empty when the user has no entry or no absolute
// home directory, or when there is no memory for the path.
heap::Array<char> debug_log_path() noexcept {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
    for (;;) {
        heap::Array<char> buffer(size);
        if (!buffer) return {};
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(geteuid(), &entry, buffer.get(), size, &found);
        if (error == ERANGE && size < (std::size_t{1} << 20)) {
            size *= 2;
            continue;
        }
        if (error != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/')
            return {};
        const std::size_t home_length = std::strlen(entry.pw_dir);
        const bool ends_in_slash = entry.pw_dir[home_length - 1] == '/';
        const std::size_t name_length = std::strlen(debug_log_file_name);
        heap::Array<char> path(home_length + 1 + name_length + 1);
        if (!path) return {};
        std::memcpy(path.get(), entry.pw_dir, home_length);
        std::size_t at = home_length;
        if (!ends_in_slash) path[at++] = '/';
        std::memcpy(path.get() + at, debug_log_file_name, name_length + 1);
        return path;
    }
}

// A file at a fixed path can be planted by someone else: a symbolic link to
// another file, a device, or a file of another user that we may write to.
// Only the user's own regular file is taken; it is emptied only after that
// check, so a refused file keeps its content.
int open_own_regular_file(const char* path) noexcept {
    const int descriptor = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) return -1;
    struct stat status{};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        ftruncate(descriptor, 0) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::FILE* open_debug_log() noexcept {
    const heap::Array<char> path = debug_log_path();
    if (!path) return nullptr;  // as if the open failed
    const int descriptor = open_own_regular_file(path.get());
    if (descriptor < 0) return nullptr;
    // "w+" on a descriptor does not truncate again; that was done above.
    std::FILE* stream = fdopen(descriptor, "w+");
    if (stream == nullptr) close(descriptor);
    return stream;
}

// ---- timer, random numbers, system queries

namespace {
thread_local std::uint32_t this_thread_word = 0;
}  // namespace

std::uint32_t thread_word() noexcept { return this_thread_word; }
void set_thread_word(std::uint32_t word) noexcept { this_thread_word = word; }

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
