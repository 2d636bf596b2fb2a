// One int32 entry per 64 KiB block of the 4 GiB space, kept only for the
// blocks near one that was given an entry: pages of 256 blocks (1 KiB) are
// allocated on the first write into them. A checksum over a few blocks then
// costs a page or two instead of a table of all 65536 blocks, which took
// longer to allocate, zero and walk than reading a small file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

namespace tarvek::hexfile {

class SparseBlockTable {
public:
    static constexpr std::uint32_t blocks_per_page = 256;
    static constexpr std::uint32_t page_count = 0x10000 / blocks_per_page;

    SparseBlockTable() noexcept { pages_.fill(nullptr); }
    SparseBlockTable(const SparseBlockTable&) = delete;
    SparseBlockTable& operator=(const SparseBlockTable&) = delete;
    ~SparseBlockTable() {
        for (std::int32_t* page : pages_) std::free(page);
    }

    // The block's entry, or null when its page was never written.
    std::int32_t* find(std::uint16_t block) const noexcept {
        std::int32_t* page = pages_[block / blocks_per_page];
        return page == nullptr ? nullptr : page + block % blocks_per_page;
    }

    // The block's entry, its page made when needed with each entry set to
    // initial(block); null when there is no memory for the page.
    template <class Initial>
    std::int32_t* find_or_make(std::uint16_t block, Initial&& initial) noexcept {
        std::int32_t*& page = pages_[block / blocks_per_page];
        if (page == nullptr) {
            page = static_cast<std::int32_t*>(std::malloc(blocks_per_page * sizeof(std::int32_t)));
            if (page == nullptr) return nullptr;
            const std::uint32_t first = block / blocks_per_page * blocks_per_page;
            for (std::uint32_t n = 0; n < blocks_per_page; ++n)
                page[n] = initial(static_cast<std::uint16_t>(first + n));
        }
        return page + block % blocks_per_page;
    }

    // Calls visit(entry) for every entry of every page made so far.
    template <class Visit>
    void for_each(Visit&& visit) noexcept {
        for (std::int32_t* page : pages_)
            if (page != nullptr)
                for (std::uint32_t n = 0; n < blocks_per_page; ++n) visit(page[n]);
    }

private:
    std::array<std::int32_t*, page_count> pages_;
};

}  // namespace tarvek::hexfile
