#include "util/stack_scrub.h"

#include <cstdlib>
#include <cstring>

namespace tarvek::util {

namespace {

constexpr std::size_t scrub_bytes = 65536;

// Nothing reads the zeroed memory afterwards, so a direct memset would be a
// dead store that the optimiser may drop. Called through a volatile pointer,
// the fill function is unknown at compile time and both fills stay.
void* (*const volatile zero_fill)(void*, int, std::size_t) = std::memset;

}  // namespace

// Out of line, so the area lies in a frame of its own just below the export's;
// not instrumented by AddressSanitizer, so the area is the real stack rather
// than a relocated frame with guard zones.
__attribute__((noinline, no_sanitize_address)) void scrub_stack_and_heap() noexcept {
    void* const block = std::malloc(scrub_bytes);
    unsigned char area[scrub_bytes];
    zero_fill(area, 0, sizeof area);
    if (block != nullptr) {
        zero_fill(block, 0, scrub_bytes);
        std::free(block);
    }
    // The area stays allocated until here, so free runs in a frame below it
    // instead of being entered by a jump after the area is given up, with its
    // own frame written over the zeros just made.
    asm volatile("" : : "r"(area) : "memory");
}

}  // namespace tarvek::util
