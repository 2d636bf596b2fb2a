// What the first pass of a range checksum hands on once it has read the
// file: the blocks it summed go to the sums, and every other block with data
// gets the mark of the pass that reads it (its runs, its take-back, or the
// whole file), its stretches widened to the lines its image holds.
#pragma once

#include "hexfile/checksum.h"
#include "hexfile/checksum_books.h"
#include "hexfile/range_pieces.h"

namespace tarvek::hexfile {

// Adds the summed blocks to `sums` and the blocks still to read to `left`
// (which holds those the first pass had no sum for); false when none is.
bool hand_on_blocks_left(ChecksumBooks& books, RangePieces pieces, RangeSums& sums, LeftToRead& left) noexcept;

}  // namespace tarvek::hexfile
