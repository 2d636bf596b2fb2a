#include "tools/cli/temporary_files.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace tarvek::cli {

namespace {

// ---- the names that exist now, removed on every way out

// Plain storage that a signal handler may read.
constexpr std::size_t name_slots = 8;
constexpr std::size_t name_size = 4096;
char names[name_slots][name_size];
std::atomic<bool> name_in_use[name_slots];

#if defined(_WIN32)
CRITICAL_SECTION names_lock;

// The library opens its files without sharing their deletion, so a file it
// holds cannot be deleted; each of its calls closes the file again. Deleted
// while the tool's own handle is open (which shares deletion), the file goes
// when its last handle closes, at the latest with the process.
void remove_named_files_locked(DWORD patience_ms) {
    for (std::size_t slot = 0; slot < name_slots; ++slot) {
        if (!name_in_use[slot]) continue;
        const DWORD start = GetTickCount();
        while (!DeleteFileA(names[slot]) && GetLastError() == ERROR_SHARING_VIOLATION &&
               GetTickCount() - start < patience_ms)
            Sleep(1);
    }
}

// Windows ends the process some seconds after a close or logoff event.
constexpr DWORD console_event_patience_ms = 4000;

BOOL WINAPI remove_on_console_event(DWORD) {
    EnterCriticalSection(&names_lock);
    remove_named_files_locked(console_event_patience_ms);
    LeaveCriticalSection(&names_lock);
    return FALSE;  // the default handler ends the process
}

// At exit and abort the lock may belong to a thread that the end of the
// process has stopped already: then waiting for it would never end.
void remove_named_files() {
    if (!TryEnterCriticalSection(&names_lock)) return;
    remove_named_files_locked(0);
    LeaveCriticalSection(&names_lock);
}
#else
void remove_named_files() {
    for (std::size_t slot = 0; slot < name_slots; ++slot)
        if (name_in_use[slot]) unlink(names[slot]);
}

// Each ends the process by default.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ, SIGABRT};
#endif

void remove_at_exit() { remove_named_files(); }

extern "C" void remove_on_signal(int signal_number) {
    remove_named_files();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch_ways_out() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if defined(_WIN32)
    InitializeCriticalSection(&names_lock);
    std::atexit(remove_at_exit);
    SetConsoleCtrlHandler(remove_on_console_event, TRUE);
    std::signal(SIGABRT, remove_on_signal);
#else
    std::atexit(remove_at_exit);
    // A signal ignored from the start stays ignored (nohup, a shell's trap).
    for (const int signal_number : ending_signals) {
        struct sigaction action {};
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            std::signal(signal_number, remove_on_signal);
    }
#endif
}

// Held while a name is made, given or removed, and the slots change with it:
// natively the signals above wait (on this thread), on Windows the console
// handler's thread does.
class NamesLocked {
public:
    NamesLocked() {
        watch_ways_out();
#if defined(_WIN32)
        EnterCriticalSection(&names_lock);
#else
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : ending_signals) sigaddset(&held, signal_number);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
#endif
    }
    NamesLocked(const NamesLocked&) = delete;
    NamesLocked& operator=(const NamesLocked&) = delete;
    ~NamesLocked() {
#if defined(_WIN32)
        LeaveCriticalSection(&names_lock);
#else
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
    }

private:
#if !defined(_WIN32)
    sigset_t before_;
#endif
};

bool remember(const std::string& name) {
    if (name.size() >= name_size) return false;
    for (std::size_t slot = 0; slot < name_slots; ++slot) {
        if (name_in_use[slot]) continue;
        std::memcpy(names[slot], name.c_str(), name.size() + 1);
        name_in_use[slot] = true;
        return true;
    }
    return false;
}

void forget(const std::string& name) {
    for (std::size_t slot = 0; slot < name_slots; ++slot)
        if (name_in_use[slot] && name == names[slot]) name_in_use[slot] = false;
}

// ---- names

std::uint64_t mixed(std::uint64_t bits) {
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    return bits ^ (bits >> 31);
}

// Bits from the system's generator; where it fails, from clocks and ids, for
// a name that the exclusive creation makes safe anyway.
std::uint64_t random_bits() {
    static std::atomic<std::uint64_t> calls{0};
    std::uint64_t bits = 0;
#if defined(_WIN32)
    // RtlGenRandom (advapi32's SystemFunction036, Windows XP on), found at run
    // time: it is the tool's only use of that DLL.
    using GenerateRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    static const auto generate = reinterpret_cast<GenerateRandom>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("advapi32.dll"), "SystemFunction036")));
    if (generate != nullptr && generate(&bits, sizeof bits)) return bits;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    bits = static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^
           GetCurrentThreadId();
#else
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 40);
#endif
    return mixed(bits + ++calls * 0x9E3779B97F4A7C15ull);
}

std::string random_text() {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random_bits()));
    return text;
}

// A target's folder, with its separator, or "" for the current one.
std::string folder_of(const std::string& target) {
#if defined(_WIN32)
    const std::size_t end = target.find_last_of("/\\:");
#else
    const std::size_t end = target.find_last_of('/');
#endif
    return end == std::string::npos ? std::string() : target.substr(0, end + 1);
}

// The start of a name made beside target, short enough for a file name.
std::string name_beside(const std::string& target) {
    const std::string folder = folder_of(target);
    return folder + "." + target.substr(folder.size(), 200) + ".tarvek-";
}

constexpr int name_attempts = 100;

#if defined(_WIN32)
// A new file under prefix + random text + ".tmp", made exclusively (never
// through a file or link already there), remembered for removal.
bool make_named(const std::string& prefix, std::intptr_t& handle, std::string& name) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        name = prefix + random_text() + ".tmp";
        NamesLocked locked;
        const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            break;
        }
        if (!remember(name)) {
            CloseHandle(file);
            DeleteFileA(name.c_str());
            break;
        }
        handle = reinterpret_cast<std::intptr_t>(file);
        return true;
    }
    name.clear();
    return false;
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void close_and_remove(std::intptr_t& handle, std::string& name) {
    if (handle != -1) CloseHandle(handle_of(handle));
    handle = -1;
    if (name.empty()) return;
    NamesLocked locked;
    DeleteFileA(name.c_str());
    forget(name);
    name.clear();
}
#else
// O_TMPFILE: a file without a name in folder, which only linkat names.
int open_unnamed(const std::string& folder, mode_t mode) {
    if (std::getenv("TARVEK_NO_TMPFILE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int descriptor;
    do descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

std::string descriptor_path(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Whether the library, which opens files by name, reaches the file through
// /proc (not mounted everywhere).
bool reachable_by_descriptor(int descriptor) {
    struct stat own {}, through {};
    return fstat(descriptor, &own) == 0 && stat(descriptor_path(descriptor).c_str(), &through) == 0 &&
           own.st_dev == through.st_dev && own.st_ino == through.st_ino;
}

int unnamed_or_none(const std::string& folder, mode_t mode) {
    const int descriptor = open_unnamed(folder, mode);
    if (descriptor < 0 || reachable_by_descriptor(descriptor)) return descriptor;
    close(descriptor);
    return -1;
}

// mkstemp's name: random and made exclusively, for the owner only.
int make_named(const std::string& prefix, std::string& name) {
    name = prefix + "XXXXXX";
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) name.clear();
    return descriptor;
}

bool write_all(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool sync_file(int descriptor) {
    int result;
    do result = fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// A new name in a folder lasts only once the folder's own entry is on the
// disk. Some file systems cannot sync a folder; the name is there all the same.
void sync_folder(const std::string& folder) {
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    sync_file(descriptor);
    close(descriptor);
}

void close_and_remove(std::intptr_t& handle, std::string& name) {
    if (handle != -1) close(static_cast<int>(handle));
    handle = -1;
    if (name.empty()) return;
    NamesLocked locked;
    unlink(name.c_str());
    forget(name);
    name.clear();
}
#endif

}  // namespace

std::string temporary_folder() {
#if defined(_WIN32)
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string(".\\");
#else
    const char* configured = std::getenv("TMPDIR");
    std::string folder = configured != nullptr && configured[0] != '\0' ? configured : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
#endif
}

// ---- scratch files

ScratchFile::~ScratchFile() { close_and_remove(handle_, name_); }

#if defined(_WIN32)
bool ScratchFile::open() {
    if (!make_named(temporary_folder() + "tarvek-", handle_, name_)) return false;
    path_ = name_;
    return true;
}

bool ScratchFile::write(const void* bytes, std::size_t count) {
    DWORD written = 0;
    return WriteFile(handle_of(handle_), bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

bool ScratchFile::copy_to_standard_output() {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_of(handle_), start, nullptr, FILE_BEGIN)) return false;
    char block[65536];
    DWORD count = 0;
    while (ReadFile(handle_of(handle_), block, sizeof block, &count, nullptr) && count > 0)
        if (std::fwrite(block, 1, count, stdout) != count) return false;
    return count == 0 && std::fflush(stdout) == 0;
}
#else
bool ScratchFile::open() {
    const std::string folder = temporary_folder();
    NamesLocked locked;
    int descriptor = unnamed_or_none(folder, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        descriptor = make_named(folder + "tarvek-", name_);
        if (descriptor < 0) return false;
        // Without O_TMPFILE the name can still go at once wherever /proc
        // reaches the open file.
        if (reachable_by_descriptor(descriptor)) {
            unlink(name_.c_str());
            name_.clear();
        } else if (!remember(name_)) {
            unlink(name_.c_str());
            name_.clear();
            close(descriptor);
            return false;
        }
    }
    handle_ = descriptor;
    path_ = name_.empty() ? descriptor_path(descriptor) : name_;
    return true;
}

bool ScratchFile::write(const void* bytes, std::size_t count) {
    return write_all(static_cast<int>(handle_), static_cast<const char*>(bytes), count);
}

bool ScratchFile::copy_to_standard_output() {
    const int descriptor = static_cast<int>(handle_);
    if (lseek(descriptor, 0, SEEK_SET) != 0) return false;
    char block[65536];
    ssize_t count;
    while ((count = read(descriptor, block, sizeof block)) != 0) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 || std::fwrite(block, 1, static_cast<std::size_t>(count), stdout) != static_cast<std::size_t>(count))
            return false;
    }
    return std::fflush(stdout) == 0;
}
#endif

// ---- outputs

PendingFile::~PendingFile() { close_and_remove(handle_, name_); }

#if defined(_WIN32)
bool PendingFile::open(const std::string& target) {
    target_ = target;
    if (!make_named(name_beside(target), handle_, name_)) return false;
    path_ = name_;
    return true;
}

bool PendingFile::write(const void* bytes, std::size_t count) {
    DWORD written = 0;
    return WriteFile(handle_of(handle_), bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

bool PendingFile::put_in_place(bool replace, std::string& error) {
    if (!FlushFileBuffers(handle_of(handle_))) {
        error = "cannot be written to the disk";
        return false;
    }
    NamesLocked locked;
    // The mark was for the file's life as a temporary one: the output keeps
    // what a new file has.
    const DWORD attributes = GetFileAttributesA(name_.c_str()) & ~DWORD{FILE_ATTRIBUTE_TEMPORARY};
    SetFileAttributesA(name_.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExA(name_.c_str(), target_.c_str(),
                     (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
        const DWORD reason = GetLastError();
        error = reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS ? "exists already"
                                                                               : "cannot be put in place";
        return false;
    }
    forget(name_);
    name_.clear();
    return true;
}
#else
bool PendingFile::open(const std::string& target) {
    target_ = target;
    NamesLocked locked;
    int descriptor = unnamed_or_none(folder_of(target), 0666);
    if (descriptor < 0) {
        descriptor = make_named(name_beside(target), name_);
        if (descriptor < 0) return false;
        if (!remember(name_)) {
            unlink(name_.c_str());
            name_.clear();
            close(descriptor);
            return false;
        }
        // mkstemp's file is for its owner only; an output gets what any new
        // file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    handle_ = descriptor;
    path_ = name_.empty() ? descriptor_path(descriptor) : name_;
    return true;
}

bool PendingFile::write(const void* bytes, std::size_t count) {
    const int descriptor = static_cast<int>(handle_);
    if (!write_all(descriptor, static_cast<const char*>(bytes), count)) return false;
#if defined(__linux__)
    // Only a hint: where the file system cannot, the sync at the end writes all.
    sync_file_range(descriptor, static_cast<off_t>(written_), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#endif
    written_ += count;
    return true;
}

bool PendingFile::put_in_place(bool replace, std::string& error) {
    if (!sync_file(static_cast<int>(handle_))) {
        error = "cannot be written to the disk";
        return false;
    }
    error = "cannot be put in place";
    NamesLocked locked;
    if (!name_.empty()) {
        if (std::rename(name_.c_str(), target_.c_str()) != 0) return false;
        forget(name_);
        name_.clear();
    } else if (linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST) return false;
        if (!replace) {
            error = "exists already";
            return false;
        }
        // No call links a file over another: it takes a name of its own
        // first, for the moment until the rename.
        std::string unique;
        bool linked = false;
        for (int attempt = 0; attempt < name_attempts && !linked; ++attempt) {
            unique = name_beside(target_) + random_text() + ".tmp";
            linked = linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, unique.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!linked && errno != EEXIST) return false;
        }
        if (!linked) return false;
        remember(unique);
        const bool renamed = std::rename(unique.c_str(), target_.c_str()) == 0;
        if (!renamed) unlink(unique.c_str());
        forget(unique);
        if (!renamed) return false;
    }
    sync_folder(folder_of(target_));
    error.clear();
    return true;
}
#endif

}  // namespace tarvek::cli
