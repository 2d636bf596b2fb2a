// The images of one pass after the first: a slot per block, each holding in
// the pass's image memory the complement of each byte stored there (last
// write wins), made of the block's stretches widened to lines, or of the
// bytes its take-back needs, or of the whole block (see SlotUse). Zero, what
// fresh memory holds, stands for an undefined address, so an image needs no
// fill. Once the pass is over, the images' lane sums go to the sums.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hexfile/block_runs.h"
#include "hexfile/checksum_books.h"
#include "hexfile/pair_decode.h"
#include "hexfile/range_pieces.h"
#include "hexfile/record.h"

namespace tarvek::hexfile {

// store and parts_of are inlined into the record paths of a pass: as calls,
// they (and take with them) cost the rewritten-twice file of checksum_bench
// (time-sparse, under callgrind) 1.7 % more instructions.
class PassImages {
public:
    // At most `slot_limit` blocks a pass. The slots and image memory are the
    // caller's books, handed to each call (see RunNotes).
    explicit PassImages(std::size_t slot_limit) noexcept : slot_limit_(slot_limit) {}

    std::size_t slot_limit() const noexcept { return slot_limit_; }

    // Slots taken in this pass.
    std::size_t in_use() const noexcept { return in_use_; }

    // Zeroed image memory of at least `wanted` bytes (a whole block at the
    // least), had once for all passes and made larger when a pass needs
    // more; false when none can be had.
    bool have_memory(ChecksumBooks& books, std::size_t wanted) noexcept;

    // A slot for the block, with image memory for the parts that its mark
    // (recorded, taking_back, waiting or no_data_yet) says; the mark then
    // names the slot. False when the pass has no slot or no memory left for
    // it.
    bool take(ChecksumBooks& books, std::uint16_t block, BlockMark& mark) noexcept {
        using Holds = SlotUse::Holds;
        if (in_use_ == slot_limit_) return false;
        if (books.slots.size() == in_use_ && !books.slots.push_back(SlotUse{0, 0, 0, Holds::whole_block, false}))
            return false;
        SlotUse& use = books.slots[in_use_];
        // Field by field (see RunNotes::start).
        use.at = static_cast<std::uint32_t>(books.image_used);
        use.block = block;
        use.index = static_cast<std::uint16_t>(mark.is(BlockMark::Kind::no_data_yet) ? 0 : mark.index());
        use.holds = mark.is(BlockMark::Kind::taking_back) ? Holds::take_back
                    : mark.is(BlockMark::Kind::no_data_yet) ? Holds::whole_block
                                                             : Holds::stretches;
        use.stored = false;
        if (use.holds == Holds::take_back) ++take_backs_;
        const std::size_t bytes = bytes_of(parts_of(books, use));
        if (bytes > books.image_size - books.image_used) return false;
        books.image_used += bytes;
        mark = BlockMark::slot(in_use_++);
        return true;
    }

    // Decodes the pairs for offsets low..high of a block into its image, up
    // to the first invalid one. Last write wins.
    [[gnu::always_inline]] void store(ChecksumBooks& books, SlotUse& use, const Piece& text, std::size_t pair,
                                      std::uint32_t low, std::uint32_t high) noexcept {
        const Parts parts = parts_of(books, use);
        std::uint32_t at = use.at, n = 0;
        for (; n < parts.count && parts.last[n] < low; ++n) at += parts.last[n] - parts.first[n] + 1u;
        // A run the first pass saw no store reach: the file changed.
        if (n == parts.count || low < parts.first[n]) return;
        // The first invalid pair ends what the first pass saw stored, so
        // that the part may end before the run does.
        const PairsAt pairs = pairs_at(text, pair, std::min(high, std::uint32_t{parts.last[n]}) - low + 1);
        std::uint8_t* const out = books.image + at + (low - parts.first[n]);
        if (decode_pair_complements(pairs.digits, pairs.readable, out, books.sse2) > 0) use.stored = true;
    }

    // Decodes, of the pairs for offsets low..high of a block, those that
    // store in the bytes its take-back needs, from lines before its record
    // only (the line being read starts at `piece_start`): their values then,
    // last write wins.
    void store_taken_back(ChecksumBooks& books, SlotUse& use, const Piece& text, std::size_t pair, std::uint32_t low,
                          std::uint32_t high, std::uint64_t piece_start) noexcept {
        const TakeBack& back = books.take_backs[use.index];
        if (piece_start >= back.before) return;
        const std::uint32_t from = std::max<std::uint32_t>(low, back.low);
        const std::uint32_t to = std::min<std::uint32_t>(high, back.high);
        if (from > to) return;
        // A few pairs, one by one. Those before `from` are read too: the
        // first invalid pair ends the record's data, wherever it lies.
        std::uint32_t offset = low;
        for (; offset < from; ++offset)
            if (data_pair(text, pair + (offset - low)) == invalid_pair) return;
        for (; offset <= to; ++offset) {
            const int value = data_pair(text, pair + (offset - low));
            if (value == invalid_pair) return;
            books.image[use.at + (offset - back.low)] = static_cast<std::uint8_t>(0xFF - value);
            use.stored = true;
        }
    }

    // Adds the pieces of the images to the sums, marks their blocks done,
    // and zeroes what the pass took, for the next pass's blocks (or the next
    // call's).
    void add_up(ChecksumBooks& books, RangePieces pieces, RangeSums& sums) noexcept;

private:
    // The parts of an image, rising: offsets in the block.
    struct Parts {
        const std::uint16_t* first;
        const std::uint16_t* last;
        std::uint32_t count;
    };

    static std::size_t bytes_of(Parts parts) noexcept {
        std::size_t bytes = 0;
        for (std::uint32_t n = 0; n < parts.count; ++n) bytes += parts.last[n] - parts.first[n] + 1u;
        return bytes;
    }

    [[gnu::always_inline]] static Parts parts_of(const ChecksumBooks& books, const SlotUse& use) noexcept {
        static constexpr std::uint16_t whole_block_first[1] = {0};
        static constexpr std::uint16_t whole_block_last[1] = {0xFFFF};
        if (use.holds == SlotUse::Holds::take_back) {
            const TakeBack& back = books.take_backs[use.index];
            return {&back.low, &back.high, 1};
        }
        if (use.holds == SlotUse::Holds::whole_block) return {whole_block_first, whole_block_last, 1};
        const Stretches& stretches = books.running[use.index].stretches;
        return {stretches.first, stretches.last, stretches.count};
    }

    static void image_lanes(const ChecksumBooks& books, const SlotUse& use, PieceBounds bounds,
                            std::uint32_t lanes[4]) noexcept;

    std::size_t slot_limit_;
    std::size_t in_use_ = 0;      // slots taken in this pass
    std::size_t take_backs_ = 0;  // of them, take-backs
};

}  // namespace tarvek::hexfile
