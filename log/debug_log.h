// The HTML debug log: one lazily opened file, let through or held back by the
// host. The operations behind the log exports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek::log {

// Let output through (start) or hold it back (stop). Neither opens or writes.
void start() noexcept;
void stop() noexcept;

// The gate every writing operation asks first: opens the file if it is not
// open yet (writing the header), writes the discard notice when output is
// held back and no notice marks this stopped period yet. True when the
// caller's piece may be written.
bool LogReady() noexcept;

// The writing operations. A null text or colour name counts as empty; a
// colour name is taken up to its first colour_name_limit characters.
void write_text(const char* text) noexcept;
void write_character(std::uint8_t character) noexcept;
void write_time_stamp() noexcept;
void switch_colour(const char* colour_name) noexcept;

// The end of the stream, from the module entry. The C library's streams
// belong to the process (msvcrt.dll on Windows, the C library natively), not
// to this library, so nothing ends ours when the library goes:
// close_at_unload flushes and closes it when the library is unloaded while
// the process goes on; flush_at_process_end only flushes it when the process
// ends. Either way, a later load of the library opens the file anew.
void close_at_unload() noexcept;
void flush_at_process_end() noexcept;

// The longest colour name a font switch carries.
constexpr std::size_t colour_name_limit = 179;

}  // namespace tarvek::log
