// The operating-system services the library uses, in one place. Each has a
// Windows implementation (win32/) and a native one (posix/); nothing outside
// host/ and ui/ talks to the system directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tarvek::platform {

// Writes the full path of the module `instance` (the library itself) into
// buffer, cut to size characters including the terminating zero.
void module_file_name(void* instance, char* buffer, std::size_t size) noexcept;

// Registers the common control classes (the progress bar among them).
void init_common_controls() noexcept;

// ---- files of the HEX services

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

}  // namespace tarvek::platform
