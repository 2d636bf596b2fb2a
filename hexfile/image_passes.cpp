#include "hexfile/image_passes.h"

#include <algorithm>

#include "hexfile/block_runs.h"

namespace tarvek::hexfile {

namespace {

using Kind = BlockMark::Kind;
using Holds = SlotUse::Holds;

// Image memory of a pass over recorded runs: such a pass reads only its
// blocks' runs, so smaller passes cost little more, while the memory they
// reuse stays in the caches. A pass over the whole file takes up to the
// limit: 24 MiB, under 32 MiB with the first pass's sums, the runs, the
// block table and the line buffer; 384 blocks stored all over fit.
constexpr std::size_t image_bytes_per_recorded_pass = std::size_t{4} << 20;
constexpr std::size_t image_limit = std::size_t{24} << 20;

}  // namespace

ImagePasses::ImagePasses(ChecksumBooks& books, RangePieces pieces, std::size_t blocks_per_pass,
                         const LeftToRead& left, LineSource& lines, AddressState& state) noexcept
    : books_(books),
      pieces_(pieces),
      lines_(lines),
      state_(state),
      images_(std::max<std::size_t>(blocks_per_pass, 1)),
      left_(left),
      whole_file_left_(left.any_deferred) {
    // From here on it says whether a block found no room in a pass over
    // the whole file.
    left_.any_deferred = false;
}

bool ImagePasses::read() noexcept {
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
void ImagePasses::take_record(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
    for_each_block_run(
        header, address,
        [&](std::uint32_t count, std::uint32_t at) { return goes_on_in_last_block(line, count, at); },
        [&](std::uint32_t index, std::uint32_t count, std::uint32_t at) { store_run(line, index, count, at); });
}

bool ImagePasses::finish_pass(RangeSums& sums) noexcept {
    last_block_ = no_block;
    last_mark_ = nullptr;
    if (whole_file_pass_) {
        whole_file_left_ = left_.any_deferred;
        left_.whole_file_bytes -= std::min(left_.whole_file_bytes, books_.image_used);
    } else {
        left_.recorded_blocks -= images_.in_use();
    }
    const bool more = whole_file_left_ || left_.recorded_blocks > 0;
    stalled_ = more && images_.in_use() == 0;
    images_.add_up(books_, pieces_, sums);
    if (!more) return false;
    if (whole_file_pass_) {
        left_.any_deferred = false;
        books_.marks.for_each([](BlockMark& mark) {
            if (mark.is(Kind::deferred)) mark = BlockMark::no_data_yet();
        });
    }
    return true;
}

bool ImagePasses::plan_pass() noexcept {
    whole_file_pass_ = left_.recorded_blocks == 0;
    if (whole_file_pass_) {
        // Every recorded block is done. What served them stays, for the next
        // call too, unless the images need the room: with it they and the
        // images come to at most the image limit. (Given back, on Windows a
        // block of half a megabyte or more goes back to the system and comes
        // back as fresh pages to fault in: kept, the rewritten-twice and
        // rewritten-twice-4 files of checksum_bench took 13 and 12 % less time
        // in the 32-bit DLL.) The sums stay while stretches
        // say what the waiting blocks' images hold.
        const std::size_t wanted = std::min(image_limit, left_.whole_file_bytes);
        const std::size_t done_with = books_.runs.bytes() + books_.take_backs.bytes() +
                                      (left_.stretches_wait ? 0 : books_.running.bytes());
        if (wanted + done_with > image_limit) {
            if (!left_.stretches_wait) books_.running.release();
            books_.runs.release();
            books_.take_backs.release();
        }
        // A failure here only leaves the growth to push_back.
        (void)books_.slots.reserve(std::min(images_.slot_limit(), left_.waiting_blocks));
        // Without it, the blocks take what there is.
        (void)images_.have_memory(books_, wanted);
        return false;
    }
    span_cursor_ = next_run_;
    if (!images_.have_memory(books_, std::min(image_bytes_per_recorded_pass, left_.recorded_bytes))) return true;
    // A failure here only leaves the growth to push_back.
    (void)books_.slots.reserve(std::min(images_.slot_limit(), left_.recorded_blocks));
    for (; next_run_ < books_.runs.size(); ++next_run_) {
        const Run& run = books_.runs[next_run_];
        BlockMark* const mark = books_.marks.find(run.block);
        if (mark == nullptr || !(mark->is(Kind::recorded) || mark->is(Kind::taking_back))) continue;
        const std::size_t used_before = books_.image_used;
        if (!images_.take(books_, run.block, *mark)) break;
        left_.recorded_bytes -= books_.image_used - used_before;
    }
    blocks_unfinished_ = images_.in_use();
    return true;
}

bool ImagePasses::next_span(Run& span) noexcept {
    bool open = false;
    std::uint64_t span_end = 0;
    while (blocks_unfinished_ > 0 && span_cursor_ < books_.runs.size()) {
        const Run& run = books_.runs[span_cursor_];
        const BlockMark* const mark = books_.marks.find(run.block);
        if (mark == nullptr || !mark->is_slot() || past_take_back(books_.slots[mark->slot_index()])) {
            ++span_cursor_;
            continue;
        }
        const std::uint64_t run_end = std::uint64_t{run.start} + run.length;
        if (open && run.start > span_end + run_merge_gap) break;
        if (!open) {
            span = run;
            span_end = run_end;
            open = true;
        }
        span_end = std::max(span_end, run_end);
        if (run.last_of_block) --blocks_unfinished_;
        ++span_cursor_;
    }
    if (open) span.length = static_cast<std::uint32_t>(span_end - span.start);
    return open;
}

// The way of most records, taken inline: a record in the block of the one
// before, wholly inside its piece, stored in that block's image. False,
// with nothing done, for any other: store_run decides.
[[gnu::always_inline]] inline
bool ImagePasses::goes_on_in_last_block(const Piece& line, std::uint32_t count, std::uint32_t address) noexcept {
    if (block_of(address) != last_block_ || last_mark_ == nullptr) return false;
    const BlockMark mark = *last_mark_;
    const std::uint32_t low = address & 0xFFFF;
    const std::uint32_t high = low + count - 1;
    if (!mark.is_slot() || low < last_piece_.low || high > last_piece_.high) return false;
    SlotUse& use = books_.slots[mark.slot_index()];
    if (use.holds == Holds::take_back) return false;
    images_.store(books_, use, line, 0, low, high);
    return true;
}

// Out of line, so that the record walk, with the usual way inline, keeps
// its registers for that way.
__attribute__((noinline)) void ImagePasses::store_run(const Piece& line, std::uint32_t index, std::uint32_t run,
                                                      std::uint32_t at) noexcept {
    const std::uint16_t block = block_of(at);
    // Records come block after block: the last block's piece and mark
    // serve most of them.
    if (block != last_block_) find_block(block);
    BlockMark* const mark = last_mark_;
    if (mark == nullptr || !mark->takes_stores()) return;
    RunInPiece part;
    if (!clip_to_piece(line, index, run, at, last_piece_, part)) return;
    if (!mark->is_slot()) {
        // Its turn comes in a pass over the whole file: with an image of its
        // stretches when its first-pass sum has them, else of the whole
        // block. Inside the piece the first invalid pair ends the record's
        // data: a run that stores nothing takes no image. (A block with an
        // image finds that out as it decodes.)
        if (!whole_file_pass_) return;
        if (data_pair(part.text, part.pair) == invalid_pair) return;
        const bool whole_block = mark->is(Kind::no_data_yet);
        if (!images_.take(books_, block, *mark)) {
            // No room in this pass: the next one (a waiting block keeps its mark).
            if (whole_block) *mark = BlockMark::deferred();
            left_.any_deferred = true;
            return;
        }
    }
    SlotUse& use = books_.slots[mark->slot_index()];
    if (use.holds == Holds::take_back)
        images_.store_taken_back(books_, use, part.text, part.pair, part.low, part.high, lines_.piece_start());
    else
        images_.store(books_, use, part.text, part.pair, part.low, part.high);
}

// The piece and the mark of a block that the last record did not touch.
// Only the first pass gives blocks marks; a block without one has nothing
// left to be read for.
[[gnu::always_inline]] inline
void ImagePasses::find_block(std::uint16_t block) noexcept {
    last_block_ = block;
    last_mark_ = nullptr;
    if (pieces_.piece_in(block, last_piece_)) last_mark_ = books_.marks.find(block);
}

// Whether the run at the span cursor lies past the record of a block that
// the pass reads only for its take-back.
inline bool ImagePasses::past_take_back(const SlotUse& use) const noexcept {
    return use.holds == Holds::take_back &&
           span_cursor_ > static_cast<std::size_t>(books_.take_backs[use.index].last_run);
}

}  // namespace tarvek::hexfile
