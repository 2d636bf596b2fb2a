// Measures the calling convention of an export on the real 32-bit binary.
#pragma once

#include <cstdint>

extern "C" {
// Pushes count argument slots (args[0] last, so it lies lowest), calls
// function and returns how many bytes of them the callee removed from the
// stack: 0 for caller-cleans (cdecl), 4 * count for callee-cleans (stdcall).
std::uint32_t tarvek_bytes_popped(const void* function, const std::uint32_t* args,
                                  std::uint32_t count);
}
