#include "hexfile/fast_paths.h"

#include <atomic>

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace tarvek::hexfile {

namespace {

// Set only by tests; a relaxed flag is enough, a read picks a path once.
std::atomic<bool> scalar_forced{false};

// What cpuid said: 0 not asked yet, 1 no SSE2, 2 SSE2. Threads that ask at
// once each get the same answer, so no guard is needed (a function-local
// static would pull the thread library into the DLL).
std::atomic<int> sse2_answer{0};

bool processor_has_sse2() noexcept {
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    // The DLL is built for plain i686: processors of that line without SSE2
    // still run it, on the scalar paths. cpuid leaf 1, EDX bit 26.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bit_SSE2) != 0;
#else
    return false;
#endif
}

}  // namespace

bool sse2_paths_enabled() noexcept {
    int answer = sse2_answer.load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = processor_has_sse2() ? 2 : 1;
        sse2_answer.store(answer, std::memory_order_relaxed);
    }
    return answer == 2 && !scalar_forced.load(std::memory_order_relaxed);
}

void force_scalar_paths(bool forced) noexcept {
    scalar_forced.store(forced, std::memory_order_relaxed);
}

}  // namespace tarvek::hexfile
