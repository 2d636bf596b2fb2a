#include "hexfile/spare_bookkeeping.h"

#include <atomic>
#include <cstdlib>

namespace tarvek::hexfile::spare {

namespace {

// One set at most: a call takes it whole, so that calls in several threads
// at once never share a block; the others have theirs from the heap.
std::atomic<Blocks*> kept{nullptr};

void free_blocks(const Blocks& blocks) noexcept {
    for (const heap::Block& block : blocks) std::free(block.data);
}

void free_kept(Blocks* set) noexcept {
    if (set == nullptr) return;
    free_blocks(*set);
    std::free(set);
}

// What the last call left goes when the library is unloaded.
struct FreedAtUnload {
    ~FreedAtUnload() { free_kept(kept.exchange(nullptr)); }
} freed_at_unload;

}  // namespace

Blocks take() noexcept {
    Blocks* const set = kept.exchange(nullptr, std::memory_order_acquire);
    if (set == nullptr) return {};
    const Blocks blocks = *set;
    std::free(set);
    return blocks;
}

void keep(Blocks blocks) noexcept {
    std::size_t total = 0;
    for (const heap::Block& block : blocks) total += block.bytes;
    while (total > most_kept) {
        heap::Block* largest = &blocks[0];
        for (heap::Block& block : blocks)
            if (block.bytes > largest->bytes) largest = &block;
        total -= largest->bytes;
        std::free(largest->data);
        *largest = heap::Block{};
    }
    if (total == 0) return;
    auto* const set = static_cast<Blocks*>(std::malloc(sizeof(Blocks)));
    if (set == nullptr) {
        free_blocks(blocks);
        return;
    }
    *set = blocks;
    free_kept(kept.exchange(set, std::memory_order_acq_rel));
}

}  // namespace tarvek::hexfile::spare
