// How a checksum range first..last is cut into 64 KiB pieces: walked upward
// and cut at every block boundary, wrapping through 0xFFFFFFFF to 0 when last
// lies below first in another block. Every block holds at most one piece.
#pragma once

#include <cstdint>
#include <optional>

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
        : first_(first), last_(last) {}

    // The piece of the range in `block`, if it has one. last below first in
    // the same block is one reversed piece, which counts nothing: no piece.
    constexpr std::optional<PieceBounds> piece_in(std::uint16_t block) const noexcept {
        const std::uint16_t first_block = block_of(first_);
        const std::uint16_t last_block = block_of(last_);
        const auto first_offset = static_cast<std::uint16_t>(first_);
        const auto last_offset = static_cast<std::uint16_t>(last_);
        if (first_block == last_block) {
            if (block != first_block || last_ < first_) return std::nullopt;
            return PieceBounds{first_offset, last_offset};
        }
        // Blocks first_block, first_block + 1, ... last_block, modulo 2^16.
        const auto steps_to_block = static_cast<std::uint16_t>(block - first_block);
        const auto steps_to_last = static_cast<std::uint16_t>(last_block - first_block);
        if (steps_to_block > steps_to_last) return std::nullopt;
        return PieceBounds{block == first_block ? first_offset : std::uint16_t{0},
                           block == last_block ? last_offset : std::uint16_t{0xFFFF}};
    }

private:
    std::uint32_t first_;
    std::uint32_t last_;
};

}  // namespace tarvek::hexfile
