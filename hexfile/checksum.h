// Sums of the bytes and of the big-endian 32-bit words of a HEX file's image
// over an inclusive address range, as if the file were read into a scratch
// image of 0xFF bytes once per 64 KiB piece of the range, but in one pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek::hexfile {

// Block images one pass keeps: 29 MiB, under 32 MiB with the block table
// and the line buffer, whatever the file holds.
inline constexpr std::size_t default_blocks_per_pass = 464;

struct RangeSums {
    std::uint32_t byte_sum;  // sum of the bytes, modulo 2^32
    std::uint32_t word_sum;  // sum of the words counted from each piece's start
    unsigned passes;         // times the file was read (0 when it was not opened)
};

// Both sums over first..last. A piece contributes only when the file stores
// at least one byte in it; its undefined addresses count as 0xFF, and its
// last word is padded with 0xFF past its end. Blocks whose records come in
// rising order are summed in the first pass; the others are read again with
// images, blocks_per_pass of them a pass. A file that cannot be opened or
// read gives 0 and 0.
RangeSums range_sums(const char* file_name, std::uint32_t first, std::uint32_t last,
                     std::size_t blocks_per_pass = default_blocks_per_pass) noexcept;

}  // namespace tarvek::hexfile
