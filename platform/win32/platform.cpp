// Windows implementation of the platform services.
#include "platform/platform.h"

#include <windows.h>

namespace tarvek::platform {

void module_file_name(void* instance, char* buffer, std::size_t size) noexcept {
    // A path that does not fit comes back cut to size characters; older
    // systems leave it without a terminator, so put one in.
    const DWORD length =
        GetModuleFileNameA(static_cast<HMODULE>(instance), buffer, static_cast<DWORD>(size));
    if (size != 0 && length >= size) buffer[size - 1] = '\0';
}

// ---- files of the HEX services

bool text_mode_line_ends() noexcept { return true; }

namespace {
HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle file_of(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<FileHandle>(handle);
}

// Kept only when it is a disk file: consoles, serial ports, pipes and the
// like are refused (they may never end or never answer).
FileHandle keep_disk_file(HANDLE file) noexcept {
    if (file == INVALID_HANDLE_VALUE) return no_file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return no_file;
    }
    return file_of(file);
}

// The writers' lock: one byte far beyond any file's data, so that it keeps
// other writers of this library out without locking any content that a
// reader reads (Windows locks are mandatory for the bytes they cover).
constexpr DWORD writer_lock_offset_high = 0x7FFFFFFF;
constexpr DWORD writer_lock_offset_low = 0;

}  // namespace

// Both share the file with other readers and writers, as the C runtime's
// fopen does. A directory cannot be opened this way, so it fails to open.
FileHandle open_for_reading(const char* name, std::int64_t& size) noexcept {
    const FileHandle file = keep_disk_file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                       nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file != no_file) size = file_size(file);
    return file;
}

FileHandle open_for_appending(const char* name, std::int64_t& size) noexcept {
    const FileHandle file = keep_disk_file(CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file == no_file) return no_file;
    // Waits for the other writer; closing the handle lets the lock go.
    OVERLAPPED at{};
    at.Offset = writer_lock_offset_low;
    at.OffsetHigh = writer_lock_offset_high;
    LARGE_INTEGER locked_size{};
    if (!LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) ||
        !GetFileSizeEx(handle_of(file), &locked_size)) {
        CloseHandle(handle_of(file));
        return no_file;
    }
    size = locked_size.QuadPart;
    return file;
}

std::int64_t file_size(FileHandle file) noexcept {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(file), &size)) return -1;
    return size.QuadPart;
}

bool truncate_file(FileHandle file, std::int64_t size) noexcept {
    LARGE_INTEGER at{};
    at.QuadPart = size;
    return SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN) && SetEndOfFile(handle_of(file));
}

std::ptrdiff_t read_file(FileHandle file, void* buffer, std::size_t size) noexcept {
    DWORD count = 0;
    if (!ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &count, nullptr)) {
        // The writing end of a pipe closed: that is the end of the data.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(count);
}

bool seek_file(FileHandle file, std::int64_t offset) noexcept {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    return offset >= 0 && SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN);
}

bool write_file(FileHandle file, const void* data, std::size_t size) noexcept {
    // Files are written only at their end, as appending streams do.
    if (!SetFilePointerEx(handle_of(file), LARGE_INTEGER{}, nullptr, FILE_END)) return false;
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        DWORD count = 0;
        if (!WriteFile(handle_of(file), next, static_cast<DWORD>(size), &count, nullptr) ||
            count == 0)
            return false;
        next += count;
        size -= count;
    }
    return true;
}

bool close_file(FileHandle file) noexcept { return CloseHandle(handle_of(file)) != 0; }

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

namespace {

// The slot of thread_word. Without one (the process has used up its slots)
// every thread shares a plain word instead: the generator still works.
struct ThreadWordSlot {
    ThreadWordSlot() noexcept : index(TlsAlloc()) {}
    ~ThreadWordSlot() {
        if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    }
    DWORD index;
    std::uint32_t shared_word = 0;
} thread_word_slot;

}  // namespace

std::uint32_t thread_word() noexcept {
    if (thread_word_slot.index == TLS_OUT_OF_INDEXES) return thread_word_slot.shared_word;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(TlsGetValue(thread_word_slot.index)));
}

void set_thread_word(std::uint32_t word) noexcept {
    if (thread_word_slot.index == TLS_OUT_OF_INDEXES)
        thread_word_slot.shared_word = word;
    else
        TlsSetValue(thread_word_slot.index, reinterpret_cast<void*>(static_cast<std::uintptr_t>(word)));
}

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
