// The operating-system services the library uses, in one place. Each has a
// Windows implementation (win32/) and a native one (posix/); nothing outside
// platform/ and the window framework (framework/) talks to the system
// directly. Windows belong to the framework, not here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tarvek::platform {

// Writes the full path of the module `instance` (the library itself) into
// buffer, cut to size characters including the terminating zero.
void module_file_name(void* instance, char* buffer, std::size_t size) noexcept;

// ---- files of the HEX services

// An open file of the HEX services; no_file when opening failed.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Whether files are text files whose line ends the library translates
// itself: on Windows a CR LF pair reads as one LF, a Ctrl-Z byte ends the
// file, and every line written ends in CR LF. Natively bytes stay as they are.
bool text_mode_line_ends() noexcept;

// The HEX services read and append regular (disk) files only. Anything else
// (a device, a pipe or FIFO, a socket) is refused as a file that cannot be
// opened, at once: an endless device would keep a reader busy for ever, and
// a FIFO without a writer would block its open.

// Opens an existing regular file for reading from its start; `size` is set
// to its size as it was opened (the look that tells a regular file gives it).
FileHandle open_for_reading(const char* name, std::int64_t& size) noexcept;

// Opens a regular file for reading from its start and appending at its end
// (every write goes to the end); creates it when missing. Holds an exclusive
// lock on the file until it is closed, waiting for any other writer of this
// library (in any process) to finish first, so that reading what the file
// leaves in force and appending to it is one step. `size` is set to the
// file's size once the lock is held.
FileHandle open_for_appending(const char* name, std::int64_t& size) noexcept;

// The size of the open file as it stands now; -1 on error.
std::int64_t file_size(FileHandle file) noexcept;

// Cuts the file back to size bytes (no longer than it is); false on error.
bool truncate_file(FileHandle file, std::int64_t size) noexcept;

// Reads up to size bytes: the count read, 0 at the end, -1 on an error.
std::ptrdiff_t read_file(FileHandle file, void* buffer, std::size_t size) noexcept;

// Moves the read position to offset bytes from the start; false on error.
// Lets a reader come back to a part of the file it has seen.
bool seek_file(FileHandle file, std::int64_t offset) noexcept;

// Writes all size bytes at the end of the file; false when any could not be
// written.
bool write_file(FileHandle file, const void* data, std::size_t size) noexcept;

// Closes the file; false when the system reports that data was lost.
bool close_file(FileHandle file) noexcept;

// ---- the debug log

// A local time of day, as the system clock shows it.
struct TimeOfDay {
    int hour;         // 0 to 23
    int minute;       // 0 to 59
    int second;       // 0 to 59
    int millisecond;  // 0 to 999
};

TimeOfDay local_time_of_day() noexcept;

// Opens the debug log file at its fixed path with "w+" semantics: created if
// absent, emptied if present, for reading and writing, in text mode. Null
// when it cannot be opened; the caller may try again later.
// Windows: "c:\_VelmoraLogFile.htm". Natively: "_VelmoraLogFile.htm" in the
// home directory of the effective user, taken from the password database; a
// symbolic link there is not followed, a new file is created readable and
// writable by its owner only, and a file that is not a regular file owned by
// the user is refused.
std::FILE* open_debug_log() noexcept;

// ---- timer, random numbers, system queries

// A word of the calling thread's own, 0 on every thread until it sets it;
// the random generator keeps its state there. Windows keeps it in a slot of
// the system's thread-local storage, taken at load and given back at unload:
// the compiler's thread-local variables would bring a threads library whose
// imports Windows XP lacks.
std::uint32_t thread_word() noexcept;
void set_thread_word(std::uint32_t word) noexcept;

// Pauses the calling thread for at least the given milliseconds.
void pause_thread(std::uint32_t milliseconds) noexcept;

// The system's version word (Windows GetVersion): bit 31 is clear on the NT
// family and set on the Windows 95 family. The native build reports a word
// with bit 31 set: it is no Windows NT system.
std::uint32_t version_word() noexcept;

// The major version from the system's version record (GetVersionExA on a
// zero-filled OSVERSIONINFOA); 0 when the query fails, and natively.
std::uint32_t major_version() noexcept;

}  // namespace tarvek::platform
