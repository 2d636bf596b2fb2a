// One entry per 64 KiB block of the 4 GiB space, kept only for the
// blocks near one that was given an entry: pages of 256 blocks (1 KiB) are
// allocated on the first write into them. A checksum over a few blocks then
// costs a page or two instead of a table of all 65536 blocks, which took
// longer to allocate, zero and walk than reading a small file (47 times a
// read of small_calls_bench's 1 KiB file).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tarvek::hexfile {

// Entry: trivially copyable, 4 bytes (a page is 1 KiB).
template <class Entry>
class SparseBlockTable {
public:
    static constexpr std::uint32_t blocks_per_page = 256;
    static constexpr std::uint32_t page_count = 0x10000 / blocks_per_page;

    SparseBlockTable() noexcept { pages_.fill(nullptr); }
    SparseBlockTable(const SparseBlockTable&) = delete;
    SparseBlockTable& operator=(const SparseBlockTable&) = delete;
    ~SparseBlockTable() {
        for (std::uint32_t n = 0; n < pages_made_; ++n) std::free(pages_[made_[n]]);
    }

    // The block's entry, or null when its page was never written.
    Entry* find(std::uint16_t block) const noexcept {
        Entry* page = pages_[block / blocks_per_page];
        return page == nullptr ? nullptr : page + block % blocks_per_page;
    }

    // The block's entry, its page made when needed with every entry set to
    // `initial`; null when there is no memory for the page.
    Entry* find_or_make(std::uint16_t block, Entry initial) noexcept {
        Entry*& page = pages_[block / blocks_per_page];
        if (page == nullptr) {
            page = static_cast<Entry*>(std::malloc(blocks_per_page * sizeof(Entry)));
            if (page == nullptr) return nullptr;
            for (std::uint32_t n = 0; n < blocks_per_page; ++n) new (page + n) Entry(initial);
            made_[pages_made_++] = static_cast<std::uint8_t>(block / blocks_per_page);
        }
        return page + block % blocks_per_page;
    }

    // Calls visit(entry) for every entry of every page made so far.
    template <class Visit>
    void for_each(Visit&& visit) noexcept {
        for (std::uint32_t made = 0; made < pages_made_; ++made) {
            Entry* page = pages_[made_[made]];
            for (std::uint32_t n = 0; n < blocks_per_page; ++n) visit(page[n]);
        }
    }

private:
    std::array<Entry*, page_count> pages_;
    // Which pages were made, in order: a call that touches a few blocks
    // walks and frees a few pages, not the whole array.
    std::array<std::uint8_t, page_count> made_;
    std::uint32_t pages_made_ = 0;
};

}  // namespace tarvek::hexfile
