#include "tests/support/high_memory.h"

#if defined(_WIN64)
#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace tarvek::test {

namespace {

constexpr std::uintptr_t four_gib = 0x100000000ull;

bool is_high(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer) >= four_gib; }

}  // namespace

HighMemory::HighMemory() {
    // Reserve every free range below 4 GiB: new heap segments go above.
    constexpr std::uintptr_t granularity = 0x10000;
    for (std::uintptr_t at = granularity; at < four_gib;) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) break;
        const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
        std::uintptr_t end = base + region.RegionSize;
        if (end > four_gib) end = four_gib;
        const std::uintptr_t start = (base + granularity - 1) & ~(granularity - 1);
        if (region.State == MEM_FREE && start < end) {
            if (void* block = VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS))
                reserved_.push_back(block);
        }
        at = end;
    }
    // Then use up the room the heap still has below 4 GiB, size by size, so
    // that blocks of those sizes come from the new segments.
    heap_is_high_ = true;
    for (std::size_t size = 16; size <= 4096; size *= 2) {
        bool high = false;
        for (int count = 0; count < 200000 && !high; ++count) {
            void* block = std::malloc(size);
            if (block == nullptr) break;
            high = is_high(block);
            if (high) std::free(block);
            else low_blocks_.push_back(block);
        }
        heap_is_high_ = heap_is_high_ && high;
    }
}

HighMemory::~HighMemory() {
    for (void* block : low_blocks_) std::free(block);
    for (void* block : reserved_) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace tarvek::test
#endif
