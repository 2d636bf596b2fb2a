// The operating-system services the library uses, in one place. Each has a
// Windows implementation (win32/) and a native one (posix/); nothing outside
// host/ and ui/ talks to the system directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek::platform {

// Writes the full path of the module `instance` (the library itself) into
// buffer, cut to size characters including the terminating zero.
void module_file_name(void* instance, char* buffer, std::size_t size) noexcept;

// Registers the common control classes (the progress bar among them).
void init_common_controls() noexcept;

// ---- files of the HEX services

// ---- the debug log

// ---- timer, random numbers, system queries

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
