// What the passes of a range checksum share: each block's mark, the running
// sums of the first pass with their stretches, the runs of lines and the
// take-backs it notes for the passes after it, and the image memory and
// slots of those passes. Had from the last call and kept for the next (see
// spare_bookkeeping.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/block_mark.h"
#include "hexfile/block_table.h"
#include "hexfile/checksum.h"
#include "hexfile/range_pieces.h"
#include "hexfile/stretches.h"
#include "platform/heap.h"

namespace tarvek::hexfile {

// The image of a block holds the complement of each stored byte, so that
// zero, what fresh memory holds, stands for an undefined address (0xFF). It
// holds only the block's stretches (see RunningSum), each widened to whole
// lines of 16 bytes, one after the other in the pass's image memory: a block
// with a few records costs a few lines, and a pass takes as many blocks as
// the memory allows. A block without a first-pass sum, read with the whole
// file, has no stretches known and takes all 64 KiB.
inline constexpr std::uint32_t image_line = 16;

// Bookkeeping that a file shows it needs much of (more than this many
// blocks, or runs) is had at once, as much as the file's size allows,
// rather than by doubling (each step a copy, and fresh pages to fault in);
// a file with few blocks takes no large block of memory for it (reserved
// at once for every file, it made small_calls_bench's 64 KiB file in one
// block take 1.5 times a read under Wine).
inline constexpr std::size_t reserve_after = 256;

// A run of a block whose next line that stores there begins at most this
// far past its end takes that line in too, lines between included: one
// address record or short line of another block between two of its lines
// does not cost a run. Reading the lines between again is harmless, since
// spans are read in file order and a line is read once a pass.
inline constexpr std::uint32_t run_merge_gap = 64;

// A piece whose records do not overlap needs no image: the first pass sums
// its bytes as they come. These are the sums of the complements of the
// stored bytes per lane (offset from the piece's start modulo 4), and the
// stretches that its stores reached.
struct RunningSum {
    std::uint32_t lanes[4];
    std::uint32_t next_offset;  // out_of_order_offset once the block needs an image
    std::int32_t last_run;      // the block's latest run of lines, -1 before its first
    std::uint16_t block;
    Stretches stretches;        // the open one ends below next_offset
    bool needs_image;           // records overlapped: an image pass
    bool unrecorded;            // a run found no room: the image pass reads the whole file
    bool takes_back;            // a record wrote over bytes stored long before (see TakeBack)
};
static_assert(sizeof(RunningSum) == 48, "the bound on the first pass's memory counts 48 bytes a block");

// What a block's next_offset says once it needs an image: no run comes at
// it, so every one takes the way that covers it with the stretches.
inline constexpr std::uint32_t out_of_order_offset = 0xFFFFFFFF;

// Records of the block overlapped: its sums no longer hold. Its image needs
// its stretches, the open one closed where its stores ended, and every run
// from here on (see Stretches::cover).
inline void mark_needs_image(RunningSum& running) noexcept {
    running.stretches.close_open(running.next_offset - 1);
    running.needs_image = true;
    running.next_offset = out_of_order_offset;
}

// A record that writes over bytes of its block stored before other blocks'
// records came between, as when a file is followed by a patch of it, is
// summed as it comes, the bytes it replaced too. All that is then missing
// is the sum of what those bytes held just before it: a pass over the
// block's runs up to the record finds them (last write wins) and takes them
// back out. One such record a block; another that the first pass cannot
// resolve makes the block need an image, and the take-back is dropped.
struct TakeBack {
    std::uint32_t before;   // the record's piece starts here in the file: no store from it on counts
    std::int32_t last_run;  // the block's latest run that begins before it
    std::uint16_t place;    // the block's first-pass sum (in running)
    std::uint16_t block;
    std::uint16_t low;      // the offsets the record wrote, low..high
    std::uint16_t high;
};
static_assert(sizeof(TakeBack) == 16, "the bound on the first pass's memory counts 16 bytes a take-back");

// Where in the file the lines that store in one block lie: from `start`
// (a piece's start) for `length` bytes, with the bases in force there.
// An image pass for the block reads only its runs. Offsets past 4 GiB are
// not recorded; such a block is read with the whole file.
struct Run {
    std::uint32_t start;
    std::uint32_t length;
    std::uint16_t block;
    std::uint16_t upper_linear_base;
    std::uint16_t segment_base;
    bool last_of_block;  // no later run stores in this block
};
static_assert(sizeof(Run) == 16, "the bound on the runs' memory counts 16 bytes a run");

// What one image holds in a pass: its block, whether stores reached it, and
// where its parts lie: the stretches of the block's first-pass sum, widened
// to lines (Stretches::widen_to_lines), one after another from `at`; or the
// whole block. The sums come from the image once the pass is over: zero,
// what it holds where no store reached, adds nothing.
struct SlotUse {
    enum class Holds : std::uint8_t {
        stretches,   // of the first-pass sum at `index` (a recorded or waiting block)
        take_back,   // the bytes low..high of the take-back at `index`, one part
        whole_block  // all 64 KiB (a block without a first-pass sum)
    };
    std::uint32_t at;
    std::uint16_t block;
    std::uint16_t index;
    Holds holds;
    bool stored;
};
static_assert(sizeof(SlotUse) == 12, "the bound on the slots' memory counts 12 bytes a slot");

// What the first pass hands on: the blocks still to read, and the image
// memory they take.
struct LeftToRead {
    std::size_t recorded_blocks = 0;   // blocks whose runs are to be read (take-backs too)
    std::size_t recorded_bytes = 0;    // the image bytes they take
    std::size_t waiting_blocks = 0;    // blocks that wait for a pass over the whole file
    std::size_t whole_file_bytes = 0;  // the image bytes they take
    bool any_deferred = false;         // some wait for a pass over the whole file
    bool stretches_wait = false;       // some of those have first-pass sums, whose stretches stay
};

// The passes' shared bookkeeping, taken from the last call and kept for the
// next; image memory is zero throughout, as fresh memory is, but for the
// `image_used` bytes that the pass under way took.
struct ChecksumBooks {
    ChecksumBooks() noexcept;
    ChecksumBooks(const ChecksumBooks&) = delete;
    ChecksumBooks& operator=(const ChecksumBooks&) = delete;
    ~ChecksumBooks();

    SparseBlockTable<BlockMark> marks;    // per block: its slot or what else is left to do
    heap::Vector<RunningSum> running;     // first pass: the sums of each block with data
    heap::Vector<Run> runs;               // where the lines of each block lie, in file order
    heap::Vector<TakeBack> take_backs;    // bytes written over long after they were stored
    heap::Vector<SlotUse> slots;          // what each image in use holds
    std::uint8_t* image = nullptr;        // the images of a pass (owned), reused each pass
    std::size_t image_size = 0;           // its bytes
    std::size_t image_used = 0;           // of them, those the blocks of this pass take
    bool sse2;                            // pairs are decoded on the SSE2 path (fast_paths.h)
};

// The sum of the bytes whose lanes these are, and of their words: the four
// lanes shifted into place, the first the most significant.
inline std::uint32_t byte_sum_of(const std::uint32_t lanes[4]) noexcept {
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
inline std::uint32_t word_sum_of(const std::uint32_t lanes[4]) noexcept {
    return (lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3];
}

// Adds the piece's bytes and its words (counted from its first address,
// the last one padded with 0xFF past the piece) to the sums from the lane
// sums of its complements: a byte is 0xFF - e and a word 0xFFFFFFFF - e,
// so the sums over the whole piece follow from the sums of e, and a word
// sum is the four byte lanes' sums shifted into place.
inline void add_complements(PieceBounds bounds, const std::uint32_t lanes[4], RangeSums& sums) noexcept {
    const std::uint32_t length = std::uint32_t{bounds.high} - bounds.low + 1;
    const std::uint32_t words = (length + 3) / 4;
    sums.byte_sum += 0xFFu * length - byte_sum_of(lanes);
    sums.word_sum += 0xFFFFFFFFu * words - word_sum_of(lanes);
}

}  // namespace tarvek::hexfile
