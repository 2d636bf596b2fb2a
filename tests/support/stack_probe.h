// Measures the calling convention of an export on the real 32-bit binary.
#pragma once

#include <cstdint>

#if defined(_WIN64)
namespace tarvek::test {
// x64 Windows has one calling convention: the first four arguments travel in
// registers and the caller owns the stack, so there is no cleanup to probe.
inline constexpr const char* one_x64_convention =
    "x64 has one calling convention (arguments in registers, the caller owns the stack): nothing to probe";
}  // namespace tarvek::test
#else
extern "C" {
// Pushes count argument slots (args[0] last, so it lies lowest), calls
// function and returns how many bytes of them the callee removed from the
// stack: 0 for caller-cleans (cdecl), 4 * count for callee-cleans (stdcall).
std::uint32_t tarvek_bytes_popped(const void* function, const std::uint32_t* args,
                                  std::uint32_t count);

// Calls function with the same count argument slots, but on a stack placed so
// that esp % 16 == offset % 16 at the call instruction: the alignment a host
// that keeps only the 4 bytes the 32-bit convention promises may call with.
// Returns what the callee left in eax.
std::uint32_t tarvek_call_at_stack_offset(const void* function, const std::uint32_t* args,
                                          std::uint32_t count, std::uint32_t offset);
}
#endif
