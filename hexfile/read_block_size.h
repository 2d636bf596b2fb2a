// The block in which a LineSource reads a file: a small file is read in one
// block of its own size, so that a call on it allocates no more than the
// file needs (a large block costs more than the read itself, above all
// under Wine); a larger file, or one whose size is unknown, in the default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/file.h"
#include "hexfile/line_source.h"

namespace tarvek::hexfile {

// Room beyond the file's size: the read that finds the end then needs no
// second block, and a file that grows a little while it is read costs
// only another read.
inline constexpr std::size_t block_size_margin = 512;

inline std::size_t block_size_for(std::int64_t file_size) noexcept {
    constexpr std::size_t largest = LineSource::default_block_size;
    if (file_size < 0 || static_cast<std::uint64_t>(file_size) >= largest - block_size_margin)
        return largest;
    return static_cast<std::size_t>(file_size) + block_size_margin;
}

inline std::size_t block_size_for(const File& file) noexcept { return block_size_for(file.opened_size()); }

}  // namespace tarvek::hexfile
