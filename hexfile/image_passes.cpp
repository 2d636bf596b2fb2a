#include "hexfile/image_passes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hexfile/block_runs.h"
#include "hexfile/lane_sums.h"
#include "hexfile/pair_decode.h"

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

constexpr std::uint16_t whole_block_first[1] = {0};
constexpr std::uint16_t whole_block_last[1] = {0xFFFF};

std::size_t bytes_of(ImagePasses::Parts parts) noexcept {
    std::size_t bytes = 0;
    for (std::uint32_t n = 0; n < parts.count; ++n) bytes += parts.last[n] - parts.first[n] + 1u;
    return bytes;
}

// Adds back the complements that a take-back found (see TakeBack): the
// first pass subtracted them from the piece's sums with the rest.
void take_back_complements(const std::uint32_t lanes[4], RangeSums& sums) noexcept {
    sums.byte_sum += byte_sum_of(lanes);
    sums.word_sum += word_sum_of(lanes);
}

}  // namespace

ImagePasses::ImagePasses(ChecksumBooks& books, RangePieces pieces, std::size_t blocks_per_pass,
                         const LeftToRead& left, LineSource& lines, AddressState& state) noexcept
    : books_(books),
      pieces_(pieces),
      lines_(lines),
      state_(state),
      slot_limit_(std::max<std::size_t>(blocks_per_pass, 1)),
      left_(left),
      whole_file_left_(left.any_deferred) {
    // From here on it says whether a block found no room in a pass over
    // the whole file.
    left_.any_deferred = false;
}

bool ImagePasses::read() noexcept { return walk_records(lines_, state_, *this); }

inline void ImagePasses::operator()(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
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
        left_.recorded_blocks -= images_in_use_;
    }
    const bool more = whole_file_left_ || left_.recorded_blocks > 0;
    stalled_ = more && images_in_use_ == 0;
    // With every image whole lines (no take-back in the pass) and every
    // piece starting at an offset divisible by 4, each byte of image memory
    // lies in the lane of its place there: the lanes of all images are
    // summed at once, and each block adds what its length gives. (Image
    // memory that no store reached is zero and adds nothing.)
    const bool all_at_once = take_backs_in_pass_ == 0 && pieces_.start_at_words();
    if (all_at_once && books_.image_used > 0) {
        std::uint32_t lanes[4] = {0, 0, 0, 0};
        add_bytes_to_lanes(books_.image, static_cast<std::uint32_t>(books_.image_used), lanes, books_.sse2);
        sums.byte_sum -= byte_sum_of(lanes);
        sums.word_sum -= word_sum_of(lanes);
    }
    for (std::size_t slot = 0; slot < images_in_use_; ++slot) {
        const SlotUse& use = books_.slots[slot];
        // A block taken for its runs that received nothing (the file
        // changed) counts nothing.
        if (use.stored) {
            PieceBounds bounds{0, 0};
            (void)pieces_.piece_in(use.block, bounds);  // it has one: it took stores
            std::uint32_t lanes[4] = {0, 0, 0, 0};
            if (!all_at_once) image_lanes(use, bounds, lanes);
            if (use.holds == Holds::take_back) take_back_complements(lanes, sums);
            else add_complements(bounds, lanes, sums);
        }
        *books_.marks.find(use.block) = BlockMark::outside_range();
    }
    take_backs_in_pass_ = 0;
    // Zero again what this pass took, for the next pass's blocks (or the
    // next call's).
    if (books_.image_used > 0) std::memset(books_.image, 0, books_.image_used);
    books_.image_used = 0;
    images_in_use_ = 0;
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
        // back as fresh pages to fault in.) The sums stay while stretches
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
        (void)books_.slots.reserve(std::min(slot_limit_, left_.waiting_blocks));
        // Without it, the blocks take what there is.
        (void)have_image_memory(wanted);
        return false;
    }
    span_cursor_ = next_run_;
    if (!have_image_memory(std::min(image_bytes_per_recorded_pass, left_.recorded_bytes))) return true;
    // A failure here only leaves the growth to push_back.
    (void)books_.slots.reserve(std::min(slot_limit_, left_.recorded_blocks));
    for (; next_run_ < books_.runs.size(); ++next_run_) {
        const Run& run = books_.runs[next_run_];
        BlockMark* const mark = books_.marks.find(run.block);
        if (mark == nullptr || !(mark->is(Kind::recorded) || mark->is(Kind::taking_back))) continue;
        const std::size_t used_before = books_.image_used;
        if (!take_slot(run.block, *mark)) break;
        left_.recorded_bytes -= books_.image_used - used_before;
    }
    blocks_unfinished_ = images_in_use_;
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
inline bool ImagePasses::goes_on_in_last_block(const Piece& line, std::uint32_t count,
                                               std::uint32_t address) noexcept {
    if (block_of(address) != last_block_ || last_mark_ == nullptr) return false;
    const BlockMark mark = *last_mark_;
    const std::uint32_t low = address & 0xFFFF;
    const std::uint32_t high = low + count - 1;
    if (!mark.is_slot() || low < last_piece_.low || high > last_piece_.high) return false;
    SlotUse& use = books_.slots[mark.slot_index()];
    if (use.holds == Holds::take_back) return false;
    store_in_image(use, line, 0, low, high);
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
        if (!take_slot(block, *mark)) {
            // No room in this pass: the next one (a waiting block keeps its mark).
            if (whole_block) *mark = BlockMark::deferred();
            left_.any_deferred = true;
            return;
        }
    }
    SlotUse& use = books_.slots[mark->slot_index()];
    if (use.holds == Holds::take_back) store_taken_back(use, part.text, part.pair, part.low, part.high);
    else store_in_image(use, part.text, part.pair, part.low, part.high);
}

// The piece and the mark of a block that the last record did not touch.
// Only the first pass gives blocks marks; a block without one has nothing
// left to be read for.
[[gnu::always_inline]] inline void ImagePasses::find_block(std::uint16_t block) noexcept {
    last_block_ = block;
    last_mark_ = nullptr;
    if (pieces_.piece_in(block, last_piece_)) last_mark_ = books_.marks.find(block);
}

// Decodes the pairs for offsets low..high of a block into its image, up to
// the first invalid one. Last write wins.
[[gnu::always_inline]] inline void ImagePasses::store_in_image(SlotUse& use, const Piece& text, std::size_t pair, std::uint32_t low,
                                 std::uint32_t high) noexcept {
    const Parts parts = parts_of(use);
    std::uint32_t at = use.at, n = 0;
    for (; n < parts.count && parts.last[n] < low; ++n) at += parts.last[n] - parts.first[n] + 1u;
    // A run the first pass saw no store reach: the file changed.
    if (n == parts.count || low < parts.first[n]) return;
    // The first invalid pair ends what the first pass saw stored, so that
    // the part may end before the run does.
    const PairsAt pairs = pairs_at(text, pair, std::min(high, std::uint32_t{parts.last[n]}) - low + 1);
    std::uint8_t* const out = books_.image + at + (low - parts.first[n]);
    if (decode_pair_complements(pairs.digits, pairs.readable, out, books_.sse2) > 0) use.stored = true;
}

// Decodes, of the pairs for offsets low..high of a block, those that store
// in the bytes its take-back needs, from lines before its record only:
// their values then, last write wins.
inline void ImagePasses::store_taken_back(SlotUse& use, const Piece& text, std::size_t pair, std::uint32_t low,
                                   std::uint32_t high) noexcept {
    const TakeBack& back = books_.take_backs[use.index];
    if (lines_.piece_start() >= back.before) return;
    const std::uint32_t from = std::max<std::uint32_t>(low, back.low);
    const std::uint32_t to = std::min<std::uint32_t>(high, back.high);
    if (from > to) return;
    // A few pairs, one by one. Those before `from` are read too: the first
    // invalid pair ends the record's data, wherever it lies.
    std::uint32_t offset = low;
    for (; offset < from; ++offset)
        if (data_pair(text, pair + (offset - low)) == invalid_pair) return;
    for (; offset <= to; ++offset) {
        const int value = data_pair(text, pair + (offset - low));
        if (value == invalid_pair) return;
        books_.image[use.at + (offset - back.low)] = static_cast<std::uint8_t>(0xFF - value);
        use.stored = true;
    }
}

// Whether the run at the span cursor lies past the record of a block that
// the pass reads only for its take-back.
inline bool ImagePasses::past_take_back(const SlotUse& use) const noexcept {
    return use.holds == Holds::take_back && span_cursor_ > static_cast<std::size_t>(books_.take_backs[use.index].last_run);
}

// A slot for the block, with image memory for the parts that its mark
// (recorded, taking_back, waiting or no_data_yet: see SlotUse) says; the
// mark then names the slot. False when the pass has no slot or no memory
// left for it.
[[gnu::always_inline]] inline bool ImagePasses::take_slot(std::uint16_t block, BlockMark& mark) noexcept {
    if (images_in_use_ == slot_limit_) return false;
    if (books_.slots.size() == images_in_use_ &&
        !books_.slots.push_back(SlotUse{0, 0, 0, Holds::whole_block, false}))
        return false;
    SlotUse& use = books_.slots[images_in_use_];
    // Field by field (see RunNotes::start).
    use.at = static_cast<std::uint32_t>(books_.image_used);
    use.block = block;
    use.index = static_cast<std::uint16_t>(mark.is(Kind::no_data_yet) ? 0 : mark.index());
    use.holds = mark.is(Kind::taking_back) ? Holds::take_back
                : mark.is(Kind::no_data_yet) ? Holds::whole_block
                                             : Holds::stretches;
    use.stored = false;
    if (use.holds == Holds::take_back) ++take_backs_in_pass_;
    const std::size_t bytes = bytes_of(parts_of(use));
    if (bytes > books_.image_size - books_.image_used) return false;
    books_.image_used += bytes;
    mark = BlockMark::slot(images_in_use_++);
    return true;
}

[[gnu::always_inline]] inline ImagePasses::Parts ImagePasses::parts_of(const SlotUse& use) const noexcept {
    if (use.holds == Holds::take_back) {
        const TakeBack& back = books_.take_backs[use.index];
        return {&back.low, &back.high, 1};
    }
    if (use.holds == Holds::whole_block) return {whole_block_first, whole_block_last, 1};
    const Stretches& stretches = books_.running[use.index].stretches;
    return {stretches.first, stretches.last, stretches.count};
}

// The sums of an image's complements per lane (offset from the piece's
// start modulo 4): stores stay inside the piece, and every other byte of
// the image is zero.
[[gnu::always_inline]] inline void ImagePasses::image_lanes(const SlotUse& use, PieceBounds bounds, std::uint32_t lanes[4]) const noexcept {
    // By offset modulo 4 first.
    std::uint32_t by_offset[4] = {0, 0, 0, 0};
    const Parts parts = parts_of(use);
    const std::uint8_t* const image = books_.image + use.at;
    if (use.holds == Holds::take_back) {
        // A few bytes, from any offset.
        for (std::uint32_t offset = parts.first[0]; offset <= parts.last[0]; ++offset)
            by_offset[offset & 3] += image[offset - parts.first[0]];
    } else {
        // Parts begin at offsets divisible by 16 and are whole lines.
        add_bytes_to_lanes(image, static_cast<std::uint32_t>(bytes_of(parts)), by_offset, books_.sse2);
    }
    for (std::uint32_t lane = 0; lane < 4; ++lane) lanes[lane] = by_offset[(bounds.low + lane) & 3];
}

// Zeroed image memory of at least `wanted` bytes (a whole block at the
// least), had once for all passes and made larger when a pass needs more;
// false when none can be had.
bool ImagePasses::have_image_memory(std::size_t wanted) noexcept {
    wanted = std::max<std::size_t>(wanted, block_count);
    if (books_.image_size >= wanted) return true;
    auto* larger = static_cast<std::uint8_t*>(std::calloc(wanted, 1));
    if (larger == nullptr) return books_.image != nullptr;
    std::free(books_.image);
    books_.image = larger;
    books_.image_size = wanted;
    return true;
}

}  // namespace tarvek::hexfile
