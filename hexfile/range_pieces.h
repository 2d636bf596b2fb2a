// How a checksum range first..last is cut into 64 KiB pieces: walked upward
// and cut at every block boundary, wrapping through 0xFFFFFFFF to 0 when last
// lies below first in another block. Every block holds at most one piece.
#pragma once

#include <cstdint>

namespace tarvek::hexfile {

inline constexpr std::uint32_t block_count = 0x10000;

inline constexpr std::uint16_t block_of(std::uint32_t address) noexcept {
    return static_cast<std::uint16_t>(address >> 16);
}

// The offsets low..high (inclusive, within the block) of one piece. Whole
// words: in 32-bit code two 16-bit halves were stored apart and read back as
// one word, which stalled the read until the stores were done.
struct PieceBounds {
    std::uint32_t low;
    std::uint32_t high;
};

class RangePieces {
public:
    constexpr RangePieces(std::uint32_t first, std::uint32_t last) noexcept
        : first_block_(block_of(first)),
          // last below first in the same block: no block holds a piece.
          blocks_after_first_(block_of(first) == block_of(last) && last < first
                                  ? -1
                                  : static_cast<std::uint16_t>(block_of(last) - block_of(first))),
          first_offset_(first & 0xFFFF),
          last_offset_(last & 0xFFFF) {}

    // Whether `block` holds a piece of the range (blocks first_block,
    // first_block + 1, ... last_block, modulo 2^16), its offsets then set
    // in `bounds`. Written field by field into the caller's bounds: a piece
    // handed back whole (as an optional) was built on the stack in parts
    // and read back in one load, which stalled every record that came to
    // another block.
    constexpr bool piece_in(std::uint16_t block, PieceBounds& bounds) const noexcept {
        const auto steps = static_cast<std::uint16_t>(block - first_block_);
        if (steps > blocks_after_first_) return false;
        bounds.low = steps == 0 ? first_offset_ : 0;
        bounds.high = steps == blocks_after_first_ ? last_offset_ : 0xFFFF;
        return true;
    }

    // Whether every piece starts at an offset divisible by 4.
    constexpr bool start_at_words() const noexcept { return (first_offset_ & 3) == 0; }

private:
    std::uint16_t first_block_;
    std::int32_t blocks_after_first_;  // -1: none
    std::uint32_t first_offset_;
    std::uint32_t last_offset_;
};

}  // namespace tarvek::hexfile
