// The checksums' largest bookkeeping, kept from one call for the next.
//
// A checksum over a file with records in tens of thousands of blocks needs
// megabytes of sums, runs and image memory. Had afresh on every call, each
// page of it costs a fault on first touch (on Windows large heap blocks,
// from half a megabyte in a 32-bit process, come straight from the system
// and go back on free), which took as long as reading the file again. The
// blocks of the last call are kept instead, up to a bound, and given back
// at unload.
#pragma once

#include <array>
#include <cstddef>

#include "platform/heap.h"

namespace tarvek::hexfile::spare {

// Blocks a call hands on; which is which is the caller's affair.
inline constexpr std::size_t kinds = 5;
using Blocks = std::array<heap::Block, kinds>;

// Most bytes kept between calls: a call that used more keeps its smaller
// blocks and frees the larger ones.
inline constexpr std::size_t most_kept = std::size_t{16} << 20;

// The blocks the last call left, or empty ones when there are none (or
// another call has them).
Blocks take() noexcept;

// Keeps the blocks for the next call, as far as the bound allows, and frees
// the rest, and what an earlier call left that nobody took.
void keep(Blocks blocks) noexcept;

}  // namespace tarvek::hexfile::spare
