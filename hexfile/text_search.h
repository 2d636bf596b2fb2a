// The search the line source does on every piece: the first byte of
// data[0, size) that is an LF or, when `also` is another byte (Ctrl-Z in
// text mode), that byte. One pass finds both, so the block is read once.
#pragma once

#include <cstddef>

namespace tarvek::hexfile {

// The first LF or `also` in data[0, size), or null. Pass also = '\n' to
// look for LF alone. `sse2` picks the SSE2 path (see fast_paths.h).
char* find_line_end(char* data, std::size_t size, char also, bool sse2) noexcept;

// The scalar and SSE2 paths themselves, for tests that compare them.
char* find_line_end_scalar(char* data, std::size_t size, char also) noexcept;
char* find_line_end_sse2(char* data, std::size_t size, char also) noexcept;

}  // namespace tarvek::hexfile
