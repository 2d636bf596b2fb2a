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

// An open file of the HEX services; no_file when opening failed.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Whether files are text files whose line ends the library translates
// itself: on Windows a CR LF pair reads as one LF, a Ctrl-Z byte ends the
// file, and every line written ends in CR LF. Natively bytes stay as they are.
bool text_mode_line_ends() noexcept;

// Opens an existing file for reading from its start.
FileHandle open_for_reading(const char* name) noexcept;

// Opens a file for reading from its start and appending at its end (every
// write goes to the end); creates it when missing. On Windows a Ctrl-Z that
// ends the file is removed first, as text-mode appending streams do.
FileHandle open_for_appending(const char* name) noexcept;

// The size of a regular file as it stands now; 0 for other kinds of file
// (devices, pipes), whose content is never read ahead; -1 on error.
std::int64_t file_size(FileHandle file) noexcept;

// Reads up to size bytes: the count read, 0 at the end, -1 on an error.
std::ptrdiff_t read_file(FileHandle file, void* buffer, std::size_t size) noexcept;

// Writes all size bytes at the end of the file; false when any could not be
// written.
bool write_file(FileHandle file, const void* data, std::size_t size) noexcept;

// Closes the file; false when the system reports that data was lost.
bool close_file(FileHandle file) noexcept;

// ---- the debug log

// ---- timer, random numbers, system queries

}  // namespace tarvek::platform
