// Sums of the bytes and of the big-endian 32-bit words of a HEX file's image
// over an inclusive address range, as if the file were read into a scratch
// image of 0xFF bytes once per 64 KiB piece of the range, but in one pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek::hexfile {

// Blocks one pass takes at most: all of them. Their images share 4 MiB in a
// pass over recorded runs and 24 MiB in one over the whole file, which
// bounds a pass too: tens of thousands of blocks with a few records each,
// or 64 (and 384) stored all over.
inline constexpr std::size_t default_blocks_per_pass = 65536;

// Runs of lines the first pass notes, so that an image pass reads only the
// parts of the file that store in its blocks: 16 bytes each, 2 MiB, which
// the bound of 32 MiB leaves beside the images.
inline constexpr std::size_t default_runs_kept = 131072;

struct RangeSums {
    std::uint32_t byte_sum;  // sum of the bytes, modulo 2^32
    std::uint32_t word_sum;  // sum of the words counted from each piece's start
    unsigned passes;         // times the file was read, in whole or in part (0 when not opened)
    unsigned whole_passes;   // of them, those that read the whole file
};

// Both sums over first..last. A piece contributes only when the file stores
// at least one byte in it; its undefined addresses count as 0xFF, and its
// last word is padded with 0xFF past its end. Blocks whose records come in
// rising order are summed in the first pass; the others are read again with
// images, blocks_per_pass of them a pass, each pass reading only the runs of
// lines that the first pass noted for its blocks (at most runs_kept runs;
// blocks it had no room for are read with the whole file). A file that
// cannot be opened or read gives 0 and 0.
RangeSums range_sums(const char* file_name, std::uint32_t first, std::uint32_t last,
                     std::size_t blocks_per_pass = default_blocks_per_pass,
                     std::size_t runs_kept = default_runs_kept) noexcept;

}  // namespace tarvek::hexfile
