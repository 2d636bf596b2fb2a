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

}  // namespace tarvek::platform
