#include "hexfile/first_pass.h"

#include <algorithm>

#include "hexfile/blocks_left.h"
#include "hexfile/block_runs.h"
#include "hexfile/lane_sums.h"
#include "hexfile/pair_decode.h"

// The way of a record that is not the usual one (store_run) is one function,
// everything it calls on the way inlined (always_inline below, and in
// RunNotes): as calls, they cost the five files of checksum_bench
// (time-sparse, under callgrind) 9 to 10 % more instructions.

namespace tarvek::hexfile {

namespace {

using Kind = BlockMark::Kind;

// Adds the complement of each of up to count data pairs from pair `first`
// to lanes[(first_lane + n) % 4], n its place from `first`, up to the first
// invalid one, as the image reader reads them; returns how many were valid.
std::uint32_t add_pairs(const Piece& line, std::size_t first, std::size_t count, std::uint32_t lanes[4],
                        std::uint32_t first_lane, bool sse2, std::uint8_t* kept = nullptr) noexcept {
    const PairsAt pairs = pairs_at(line, first, count);
    return add_complements_to_lanes(pairs.digits, pairs.readable, lanes, first_lane, sse2, kept);
}

std::uint64_t records_bound_of(std::int64_t file_size) noexcept {
    return file_size <= 0 ? 0 : static_cast<std::uint64_t>(file_size) / 12 + 1;
}

}  // namespace

FirstPass::FirstPass(RangePieces pieces, std::size_t runs_kept, LineSource& lines, AddressState& state,
                     std::int64_t file_size) noexcept
    : pieces_(pieces),
      lines_(lines),
      state_(state),
      records_bound_(records_bound_of(file_size)),
      notes_(runs_kept, lines, state, records_bound_) {}

bool FirstPass::read() noexcept {
    return walk_records(lines_, state_, [this](const Piece& line, const RecordHeader& header, std::uint32_t address) {
        take_record(line, header, address);
    });
}

// A record spans at most two blocks (255 bytes); each byte is decided
// against its own block's piece. Inline into the walk, with the usual way
// (goes_on_in_last_block): the 32-bit DLL had left the image passes' usual
// way out of line, and the rewritten-twice file of checksum_bench
// (time-sparse) took 10 % longer under Wine than before the parts, 6 % with
// it inline.
[[gnu::always_inline]] inline
void FirstPass::take_record(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
    for_each_block_run(
        header, address,
        [&](std::uint32_t count, std::uint32_t at) { return goes_on_in_last_block(line, count, at); },
        [&](std::uint32_t index, std::uint32_t count, std::uint32_t at) { store_run(line, index, count, at); });
}

// The way of most records, taken inline: a record in the block of the one
// before, wholly inside its piece, that goes on where that block's stores
// ended. False, with nothing done, for any other: store_run decides. (Taken
// so, the checksum of small_calls_bench's 46 MB file in rising order took
// 11 % fewer instructions than by store_run.)
[[gnu::always_inline]] inline
bool FirstPass::goes_on_in_last_block(const Piece& line, std::uint32_t count, std::uint32_t address) noexcept {
    if (block_of(address) != last_block_ || last_mark_ == nullptr) return false;
    const BlockMark mark = *last_mark_;
    const std::uint32_t low = address & 0xFFFF;
    const std::uint32_t high = low + count - 1;
    if (!mark.is_slot() || low < last_piece_.low || high > last_piece_.high) return false;
    RunningSum& running = books_.running[mark.slot_index()];
    if (low != running.next_offset) return false;
    running.next_offset += add_and_keep(running, line, 0, count, low - last_piece_.low, low);
    return true;
}

// Out of line, so that the record walk, with the usual way inline, keeps
// its registers for that way.
__attribute__((noinline)) void FirstPass::store_run(const Piece& line, std::uint32_t index, std::uint32_t run,
                                                    std::uint32_t at) noexcept {
    const std::uint16_t block = block_of(at);
    // Records come block after block: the last block's piece and mark
    // serve most of them.
    if (block != last_block_) find_block(block);
    BlockMark* const mark = last_mark_;
    if (mark == nullptr || !mark->takes_stores()) return;
    RunInPiece part;
    if (!clip_to_piece(line, index, run, at, last_piece_, part)) return;
    add_running(block, *mark, part.text, part.pair, part.low - last_piece_.low, part.low, part.high);
}

// The piece and the mark of a block that the last record did not touch:
// only this pass gives blocks marks.
[[gnu::always_inline]] inline
void FirstPass::find_block(std::uint16_t block) noexcept {
    notes_.leave_open_run(books_);
    last_run_bytes_ = 0;  // the last run kept is another block's
    last_block_ = block;
    last_mark_ = nullptr;
    if (!pieces_.piece_in(block, last_piece_)) return;
    last_mark_ = books_.marks.find_or_make(block, BlockMark::no_data_yet());
    if (last_mark_ == nullptr) {
        out_of_memory_ = true;
    } else if (last_mark_->is_slot()) {
        const std::size_t place = last_mark_->slot_index();
        notes_.came_back(books_, books_.running[place], place);
    }
}

// Sums the pairs of a run that meets no stretch of its block; a run that
// meets one is resolved among the bytes of the block's last run when it
// lies in them, else taken back later (see TakeBack) or left to an image
// pass. The line lies in the block's open run (see RunNotes); a run that
// stores nothing leaves the block as it is.
[[gnu::always_inline]] inline
void FirstPass::add_running(std::uint16_t block, BlockMark& mark, const Piece& text, std::size_t pair,
                            std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept {
    if (mark.is_slot()) {
        RunningSum& running = books_.running[mark.slot_index()];
        if (low == running.next_offset) {
            // The usual run: where the last one ended, the open stretch grows.
            running.next_offset += add_and_keep(running, text, pair, high - low + 1, from_piece_start, low);
            return;
        }
    }
    add_other_run(block, mark, text, pair, from_piece_start, low, high);
}

// The block's first run, one past a gap, or one below what it holds. (The
// usual run of a block the record before stored in goes its own way
// inline: see goes_on_in_last_block.)
[[gnu::always_inline]] inline
void FirstPass::add_other_run(std::uint16_t block, BlockMark& mark, const Piece& text, std::size_t pair,
                              std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept {
    const std::uint32_t count = high - low + 1;
    if (data_pair(text, pair) == invalid_pair) return;
    if (mark.is(Kind::no_data_yet)) {
        if (books_.running.size() == reserve_after) reserve_for_blocks();
        const std::size_t place = books_.running.size();
        RunningSum* const made = books_.running.append();
        if (made == nullptr) {
            // No memory for its sum: the block waits for a pass over the whole file.
            mark = BlockMark::deferred();
            left_.any_deferred = true;
            ++left_.waiting_blocks;
            left_.whole_file_bytes += block_count;
            return;
        }
        mark = BlockMark::slot(place);
        RunningSum& running = *made;
        running = RunningSum{};  // in place (see RunNotes::start)
        running.last_run = -1;
        running.block = block;
        running.stretches.open_at(low);
        running.next_offset = low + add_and_keep(running, text, pair, count, from_piece_start, low);
        notes_.first_of(books_, running, place);
        return;
    }
    RunningSum& running = books_.running[mark.slot_index()];
    if (running.needs_image) {
        running.stretches.cover(low, high);
        return;
    }
    if (low > running.next_offset) {
        // Past a gap: the open stretch closes, and this one opens.
        running.stretches.open_past_gap(running.next_offset - 1, low);
        running.next_offset = low + add_and_keep(running, text, pair, count, from_piece_start, low);
        return;
    }
    // Below where the block's stores go on. Its pairs are looked at only
    // when they overwrite nothing, or only bytes of the last run.
    if (running.stretches.meets_below_open(low, high)) {
        if (low >= last_run_low_ && high < last_run_low_ + last_run_bytes_) {
            write_over_last_run(running, text, pair, count, from_piece_start, low);
            return;
        }
        if (take_back_later(mark.slot_index(), running, text, pair, count, from_piece_start, low)) return;
        mark_needs_image(running);
        running.stretches.cover(low, high);
        return;
    }
    const std::uint32_t stored = add_pairs(text, pair, count, running.lanes, from_piece_start, books_.sse2);
    running.stretches.add_below_open(low, low + stored - 1);
}

// Sums the pairs of a run into the block's lanes as add_pairs does and keeps
// their complements as the last run; returns how many were valid.
inline std::uint32_t FirstPass::add_and_keep(RunningSum& running, const Piece& text, std::size_t pair,
                                             std::uint32_t count, std::uint32_t from_piece_start,
                                             std::uint32_t low) noexcept {
    last_run_low_ = low;
    last_run_bytes_ = add_pairs(text, pair, count, running.lanes, from_piece_start, books_.sse2, last_run_);
    return last_run_bytes_;
}

// A run over bytes of the last run: each byte it stores replaces the one
// there, in the lanes and in the last run.
[[gnu::always_inline]] inline
void FirstPass::write_over_last_run(RunningSum& running, const Piece& text, std::size_t pair, std::uint32_t count,
                                    std::uint32_t from_piece_start, std::uint32_t low) noexcept {
    const PairsAt pairs = pairs_at(text, pair, count);
    std::uint8_t complements[255];  // a run lies in one record
    const std::uint32_t stored = decode_pair_complements(pairs.digits, pairs.readable, complements, books_.sse2);
    for (std::uint32_t n = 0; n < stored; ++n) {
        std::uint8_t& kept = last_run_[low - last_run_low_ + n];
        running.lanes[(from_piece_start + n) & 3] += std::uint32_t{complements[n]} - kept;
        kept = complements[n];
    }
}

// A run over bytes stored before other blocks' records came between (see
// TakeBack): summed as it comes, and kept as the last run, when the block
// takes nothing back yet and its runs are all noted. False, with nothing
// changed, otherwise.
[[gnu::always_inline]] inline
bool FirstPass::take_back_later(std::size_t place, RunningSum& running, const Piece& text, std::size_t pair,
                                std::uint32_t count, std::uint32_t from_piece_start, std::uint32_t low) noexcept {
    if (running.takes_back || running.unrecorded || running.last_run < 0) return false;
    const std::uint64_t before = notes_.piece_start();
    if (before > 0xFFFFFFFFu) return false;
    // The run that took this line in, or, when it begins here, the one before.
    const std::int32_t last_run = books_.runs[static_cast<std::size_t>(running.last_run)].start < before
                                      ? running.last_run
                                      : notes_.run_before_visit();
    if (last_run < 0) return false;
    if (books_.take_backs.size() == reserve_after) {
        // A failure here only leaves the growth to append.
        (void)books_.take_backs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records_bound_, 0x10000)));
    }
    TakeBack* const back = books_.take_backs.append();
    if (back == nullptr) return false;
    const std::uint32_t stored = add_and_keep(running, text, pair, count, from_piece_start, low);
    const std::uint32_t high = low + stored - 1;
    // Field by field, in place (see RunNotes::start).
    back->before = static_cast<std::uint32_t>(before);
    back->last_run = last_run;
    back->place = static_cast<std::uint16_t>(place);
    back->block = running.block;
    back->low = static_cast<std::uint16_t>(low);
    back->high = static_cast<std::uint16_t>(high);
    running.takes_back = true;
    // Its bytes join the stretches (most often they lie in one); the open
    // one, closed for it, stays the highest.
    Stretches& stretches = running.stretches;
    stretches.close_open(running.next_offset - 1);
    if (!stretches.within(low, high)) stretches.cover(low, high);
    running.next_offset = stretches.last[stretches.count - 1] + 1u;
    return true;
}

// Room for the sums of as many blocks as the file's size allows, once it
// has shown many.
inline void FirstPass::reserve_for_blocks() noexcept {
    const auto blocks = static_cast<std::size_t>(std::min<std::uint64_t>(records_bound_, 0x10000));
    // A failure here only leaves the growth to append.
    (void)books_.running.reserve(blocks);
}

bool FirstPass::finish(RangeSums& sums, LeftToRead& left) noexcept {
    notes_.leave_open_run(books_);
    last_block_ = no_block;
    last_mark_ = nullptr;
    left = left_;
    return hand_on_blocks_left(books_, pieces_, sums, left);
}

}  // namespace tarvek::hexfile
