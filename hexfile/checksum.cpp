#include "hexfile/checksum.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "hexfile/block_mark.h"
#include "hexfile/block_table.h"
#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/lane_sums.h"
#include "hexfile/pair_decode.h"
#include "hexfile/range_pieces.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record_walk.h"
#include "hexfile/spare_bookkeeping.h"
#include "hexfile/stretches.h"
#include "host/heap.h"

namespace tarvek::hexfile {

namespace {

using Kind = BlockMark::Kind;

// The image of a block holds the complement of each stored byte, so that
// zero, what fresh memory holds, stands for an undefined address (0xFF). It
// holds only the block's stretches (see RunningSum), each widened to whole
// lines of 16 bytes, one after the other in the pass's image memory: a block
// with a few records costs a few lines, and a pass takes as many blocks as
// the memory allows. A block without a first-pass sum, read with the whole
// file, has no stretches known and takes all 64 KiB.
constexpr std::uint32_t image_line = 16;

// Image memory of a pass over recorded runs: such a pass reads only its
// blocks' runs, so smaller passes cost little more, while the memory they
// reuse stays in the caches. A pass over the whole file takes up to the
// limit: 24 MiB, under 32 MiB with the first pass's sums, the runs, the
// block table and the line buffer; 384 blocks stored all over fit.
constexpr std::size_t image_bytes_per_recorded_pass = std::size_t{4} << 20;
constexpr std::size_t image_limit = std::size_t{24} << 20;

// A piece whose records do not overlap needs no image: the first pass sums
// its bytes as they come. These are the sums of the complements of the
// stored bytes per lane (offset from the piece's start modulo 4), and the
// stretches that its stores reached, rising; the last one is open: it ends
// below next_offset, where a record that goes on in rising order begins.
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
    std::uint16_t place;    // the block's first-pass sum (in running_)
    std::uint16_t block;
    std::uint16_t low;      // the offsets the record wrote, low..high
    std::uint16_t high;
};
static_assert(sizeof(TakeBack) == 16, "the bound on the first pass's memory counts 16 bytes a take-back");

// What one image holds in a pass: its block, whether stores reached it, and
// where its parts lie: the stretches of the block's first-pass sum, widened
// to lines (Stretches::widen_to_lines), one after another from `at`; or the whole
// block. The sums come from the image once the pass is over: zero, what it
// holds where no store reached, adds nothing.
struct SlotUse {
    std::uint32_t at;
    // The block's mark when it took the slot: recorded or waiting, the
    // stretches of its first-pass sum; taking_back, the bytes low..high of
    // its take-back, one part; no_data_yet, the whole block.
    BlockMark holds;
    std::uint16_t block;
    bool stored;
    bool takes_back;  // holds a take-back's bytes (one compare on the record path)
};

// The parts of an image, rising: offsets in the block.
struct ImageParts {
    const std::uint16_t* first;
    const std::uint16_t* last;
    std::uint32_t count;
};

constexpr std::uint16_t whole_block_first[1] = {0};
constexpr std::uint16_t whole_block_last[1] = {0xFFFF};

std::size_t bytes_of(ImageParts parts) noexcept {
    std::size_t bytes = 0;
    for (std::uint32_t n = 0; n < parts.count; ++n) bytes += parts.last[n] - parts.first[n] + 1u;
    return bytes;
}

// What a block's next_offset says once it needs an image: no run comes at
// it, so every one takes the way that covers it with the stretches.
constexpr std::uint32_t out_of_order_offset = 0xFFFFFFFF;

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

// Bookkeeping that a file shows it needs much of (more than this many
// blocks, or runs) is had at once, as much as the file's size allows,
// rather than by doubling (each step a copy, and fresh pages to fault in);
// a file with few blocks takes no large block of memory for it.
constexpr std::size_t reserve_after = 256;

// A run of a block whose next line that stores there begins at most this
// far past its end takes that line in too, lines between included: one
// address record or short line of another block between two of its lines
// does not cost a run. Reading the lines between again is harmless, since
// spans are read in file order and a line is read once a pass.
constexpr std::uint32_t run_merge_gap = 64;

// Which of the blocks kept between calls (spare_bookkeeping.h) is which.
enum KeptBlock : std::size_t { kept_running, kept_runs, kept_take_backs, kept_slots, kept_image };
static_assert(kept_image + 1 == spare::kinds, "every kind of kept block has its use");

// Receives the data records of one pass: stores every byte that reading the
// file over its piece would store, in the image of the piece's block.
class BlockStore {
public:
    BlockStore(RangePieces pieces, std::size_t blocks_per_pass, std::size_t runs_kept) noexcept
        : pieces_(pieces),
          slot_limit_(std::max<std::size_t>(blocks_per_pass, 1)),
          run_limit_(runs_kept),
          sse2_(sse2_paths_enabled()) {
        // The last call's bookkeeping, its pages already the process's.
        const spare::Blocks blocks = spare::take();
        running_.adopt(blocks[kept_running]);
        runs_.adopt(blocks[kept_runs]);
        take_backs_.adopt(blocks[kept_take_backs]);
        slots_.adopt(blocks[kept_slots]);
        image_ = static_cast<std::uint8_t*>(blocks[kept_image].data);  // zero throughout
        image_size_ = blocks[kept_image].bytes;
    }

    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;
    ~BlockStore() {
        // Image memory is kept zero throughout, as fresh memory is: a call
        // that ended within a pass zeroes what the pass took.
        if (image_ != nullptr) std::memset(image_, 0, image_used_);
        spare::Blocks blocks;
        blocks[kept_running] = running_.surrender();
        blocks[kept_runs] = runs_.surrender();
        blocks[kept_take_backs] = take_backs_.surrender();
        blocks[kept_slots] = slots_.surrender();
        blocks[kept_image] = heap::Block{image_, image_size_};
        spare::keep(blocks);
    }

    // Whether a page of the slot table could not be had: a block with data
    // went unrecorded, so no sum can be trusted.
    bool out_of_memory() const noexcept { return out_of_memory_; }

    // The first pass notes where each block's lines lie: the piece being
    // read and the bases in force come from these.
    void record_runs_of(const LineSource& lines, const AddressState& state) noexcept {
        lines_ = &lines;
        state_ = &state;
    }

    // The file's size bounds the first pass's bookkeeping: a record takes
    // at least 12 bytes of it, so no more blocks can hold data and no more
    // runs begin. See reserve_after.
    void expect_file_size(std::int64_t size) noexcept {
        records_bound_ = size <= 0 ? 0 : static_cast<std::uint64_t>(size) / 12 + 1;
    }

    // A record spans at most two blocks (255 bytes); each byte is decided
    // against its own block's piece, independently of the other block.
    void operator()(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
        if (first_pass_) store_record<true>(line, header, address);
        else store_record<false>(line, header, address);
    }

    // Adds the pieces of this pass to the sums, marks their blocks done and
    // readies the deferred ones for the next pass. False when none is left.
    bool finish_pass(RangeSums& sums) noexcept {
        forget_last_block();
        if (first_pass_) return finish_first_pass(sums);
        if (whole_file_pass_) {
            whole_file_left_ = any_deferred_;
            whole_file_bytes_ -= std::min(whole_file_bytes_, image_used_);
        } else {
            recorded_left_ -= images_in_use_;
        }
        const bool more = whole_file_left_ || recorded_left_ > 0;
        stalled_ = more && images_in_use_ == 0;
        // With every image whole lines (no take-back in the pass) and every
        // piece starting at an offset divisible by 4, each byte of image
        // memory lies in the lane of its place there: the lanes of all
        // images are summed at once, and each block adds what its length
        // gives. (Image memory that no store reached is zero and adds
        // nothing.)
        const bool all_at_once = take_backs_in_pass_ == 0 && pieces_.start_at_words();
        if (all_at_once && image_used_ > 0) {
            std::uint32_t lanes[4] = {0, 0, 0, 0};
            add_bytes_to_lanes(image_, static_cast<std::uint32_t>(image_used_), lanes, sse2_);
            sums.byte_sum -= byte_sum_of(lanes);
            sums.word_sum -= word_sum_of(lanes);
        }
        for (std::size_t slot = 0; slot < images_in_use_; ++slot) {
            SlotUse& use = slots_[slot];
            // A block taken for its runs that received nothing (the file
            // changed) counts nothing.
            if (use.stored) {
                PieceBounds bounds{0, 0};
                (void)pieces_.piece_in(use.block, bounds);  // it has one: it took stores
                std::uint32_t lanes[4] = {0, 0, 0, 0};
                if (!all_at_once) image_lanes(use, bounds, lanes);
                if (use.takes_back) take_back_complements(lanes, sums);
                else add_complements(bounds, lanes, sums);
            }
            *mark_of_block_.find(use.block) = BlockMark::outside_range();
        }
        take_backs_in_pass_ = 0;
        // Zero again what this pass took, for the next pass's blocks (or
        // the next call's).
        if (image_used_ > 0) std::memset(image_, 0, image_used_);
        image_used_ = 0;
        images_in_use_ = 0;
        if (!more) return false;
        if (whole_file_pass_) {
            any_deferred_ = false;
            mark_of_block_.for_each([](BlockMark& mark) {
                if (mark.is(Kind::deferred)) mark = BlockMark::no_data_yet();
            });
        }
        return true;
    }

    // Readies the next image pass. While blocks with recorded runs are left,
    // it takes the next of them in the order of their runs, as many as it
    // has slots and image memory for, and returns true: read the spans that
    // next_span gives. Otherwise false: read the whole file.
    bool plan_pass() noexcept {
        whole_file_pass_ = recorded_left_ == 0;
        if (whole_file_pass_) {
            // Every recorded block is done. What served them stays, for the
            // next call too, unless the images need the room: with it they
            // and the images come to at most the image limit. (Given back,
            // on Windows a block of half a megabyte or more goes back to
            // the system and comes back as fresh pages to fault in.) The
            // sums stay while stretches say what the waiting blocks'
            // images hold.
            const std::size_t wanted = std::min(image_limit, whole_file_bytes_);
            const std::size_t done_with =
                runs_.bytes() + take_backs_.bytes() + (stretches_wait_ ? 0 : running_.bytes());
            if (wanted + done_with > image_limit) {
                if (!stretches_wait_) running_.release();
                runs_.release();
                take_backs_.release();
            }
            // A failure here only leaves the growth to push_back.
            (void)slots_.reserve(std::min(slot_limit_, waiting_blocks_));
            // Without it, the blocks take what there is.
            (void)have_image_memory(wanted);
            return false;
        }
        span_cursor_ = next_run_;
        if (!have_image_memory(std::min(image_bytes_per_recorded_pass, recorded_bytes_))) return true;
        // A failure here only leaves the growth to push_back.
        (void)slots_.reserve(std::min(slot_limit_, recorded_left_));
        for (; next_run_ < runs_.size(); ++next_run_) {
            const Run& run = runs_[next_run_];
            BlockMark* const mark = mark_of_block_.find(run.block);
            if (mark == nullptr || !(mark->is(Kind::recorded) || mark->is(Kind::taking_back))) continue;
            const std::size_t used_before = image_used_;
            if (!take_slot(run.block, *mark)) break;
            recorded_bytes_ -= image_used_ - used_before;
        }
        blocks_unfinished_ = images_in_use_;
        return true;
    }

    // Where the file is to be read in this pass: the runs of the blocks
    // taken, in file order, those that overlap or lie close joined into one
    // span, so that no line is read twice. False when none is left.
    bool next_span(Run& span) noexcept {
        bool open = false;
        std::uint64_t span_end = 0;
        while (blocks_unfinished_ > 0 && span_cursor_ < runs_.size()) {
            const Run& run = runs_[span_cursor_];
            const BlockMark* const mark = mark_of_block_.find(run.block);
            if (mark == nullptr || !mark->is_slot() || past_take_back(slots_[mark->index()])) {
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

    // Whether the last pass could take no block while some wait: without
    // memory for one image, further passes would not get on.
    bool stalled() const noexcept { return stalled_; }

private:
    // The running sums are added; blocks whose records overlapped are read
    // again, for their take-backs or with images.
    bool finish_first_pass(RangeSums& sums) noexcept {
        first_pass_ = false;
        state_ = nullptr;
        // A take-back reads the block's runs: without all of them, an image
        // pass over the whole file reads the block instead.
        for (const TakeBack& back : take_backs_) {
            RunningSum& running = running_[back.place];
            if (running.unrecorded && !running.needs_image) needs_image(running);
        }
        for (std::size_t slot = 0; slot < running_.size(); ++slot) {
            RunningSum& running = running_[slot];
            BlockMark& mark = *mark_of_block_.find(running.block);
            if (mark != BlockMark::slot(slot)) continue;
            if (!running.needs_image) {
                PieceBounds bounds{0, 0};
                (void)pieces_.piece_in(running.block, bounds);  // it has one: it took stores
                add_complements(bounds, running.lanes, sums);
                mark = BlockMark::outside_range();
            } else if (running.unrecorded) {
                mark = BlockMark::waiting(slot);
                ++waiting_blocks_;
                any_deferred_ = true;
                stretches_wait_ = true;
                running.stretches.widen_to_lines(image_line);
                whole_file_bytes_ += running.stretches.bytes();
            } else {
                mark = BlockMark::recorded(slot);
                runs_[static_cast<std::size_t>(running.last_run)].last_of_block = true;
                ++recorded_left_;
                running.stretches.widen_to_lines(image_line);
                recorded_bytes_ += running.stretches.bytes();
            }
        }
        for (std::size_t index = 0; index < take_backs_.size(); ++index) {
            const TakeBack& back = take_backs_[index];
            // A block that needs an image has its image pass resolve it all.
            if (running_[back.place].needs_image) continue;
            *mark_of_block_.find(back.block) = BlockMark::taking_back(index);
            runs_[static_cast<std::size_t>(back.last_run)].last_of_block = true;
            ++recorded_left_;
            recorded_bytes_ += back.high - back.low + 1u;
        }
        whole_file_left_ = any_deferred_;
        if (!any_deferred_ && recorded_left_ == 0) return false;
        any_deferred_ = false;
        // Blocks without an entry read as outside_range from here on.
        mark_of_block_.for_each([](BlockMark& mark) {
            if (mark.is(Kind::deferred)) mark = BlockMark::no_data_yet();
            else if (mark.is(Kind::no_data_yet)) mark = BlockMark::outside_range();  // the file stores nothing there
        });
        return true;
    }

    // The sums of an image's complements per lane (offset from the piece's
    // start modulo 4): stores stay inside the piece, and every other byte
    // of the image is zero.
    void image_lanes(const SlotUse& use, PieceBounds bounds, std::uint32_t lanes[4]) const noexcept {
        // By offset modulo 4 first.
        std::uint32_t by_offset[4] = {0, 0, 0, 0};
        const ImageParts parts = parts_of(use);
        if (use.takes_back) {
            // A few bytes, from any offset.
            for (std::uint32_t offset = parts.first[0]; offset <= parts.last[0]; ++offset)
                by_offset[offset & 3] += image_[use.at + (offset - parts.first[0])];
        } else {
            // Parts begin at offsets divisible by 16 and are whole lines.
            add_bytes_to_lanes(image_ + use.at, static_cast<std::uint32_t>(bytes_of(parts)), by_offset, sse2_);
        }
        for (std::uint32_t lane = 0; lane < 4; ++lane) lanes[lane] = by_offset[(bounds.low + lane) & 3];
    }

    // The record's bytes, in the first pass or in an image pass: each way
    // made on its own, without the other's tests.
    template <bool first_pass>
    void store_record(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
        if ((address & 0xFFFF) + header.byte_count <= block_count) {
            // The usual record, in one block.
            if (header.byte_count == 0) return;
            if (!goes_on_in_last_block<first_pass>(line, header.byte_count, address))
                store_run<first_pass>(line, 0, header.byte_count, address);
            return;
        }
        std::uint32_t index = 0;
        while (index < header.byte_count) {
            const std::uint32_t at = address + index;
            const std::uint32_t room = block_count - (at & 0xFFFF);
            const std::uint32_t run = std::min<std::uint32_t>(header.byte_count - index, room);
            store_run<first_pass>(line, index, run, at);
            index += run;
        }
    }

    // The way of most records, taken inline: a record in the block of the
    // one before, wholly inside its piece, that in the first pass goes on
    // where that block's stores ended, or in an image pass stores in its
    // image. False, with nothing done, for any other: store_run decides.
    template <bool first_pass>
    bool goes_on_in_last_block(const Piece& line, std::uint32_t count, std::uint32_t address) noexcept {
        if (block_of(address) != last_block_ || last_mark_ == nullptr) return false;
        const BlockMark mark = *last_mark_;
        const std::uint32_t low = address & 0xFFFF;
        const std::uint32_t high = low + count - 1;
        if (!mark.is_slot() || low < last_piece_.low || high > last_piece_.high) return false;
        if constexpr (first_pass) {
            RunningSum& running = running_[mark.index()];
            if (low != running.next_offset) return false;
            running.next_offset += add_and_keep(running, line, 0, count, low - last_piece_.low, low);
        } else {
            SlotUse& use = slots_[mark.index()];
            if (use.takes_back) return false;
            store_in_image(use, line, 0, low, high);
        }
        return true;
    }

    // Bytes index .. index + run - 1 of the record, all in the block of `at`.
    // Out of line, so that the record walk, with the usual way inline, keeps
    // its registers for that way.
    template <bool first_pass>
    __attribute__((noinline)) void store_run(const Piece& line, std::uint32_t index, std::uint32_t run,
                                             std::uint32_t at) noexcept {
        const std::uint16_t block = block_of(at);
        // Records come block after block: the last block's piece and entry
        // serve most of them.
        if (block != last_block_) find_block<first_pass>(block);
        BlockMark* const mark = last_mark_;
        if (mark == nullptr || !mark->takes_stores()) return;
        const std::uint32_t piece_low = last_piece_.low;
        const std::uint32_t piece_high = last_piece_.high;
        const std::uint32_t run_low = at & 0xFFFF;
        const std::uint32_t run_high = run_low + run - 1;
        const std::uint32_t low = std::max(run_low, piece_low);
        const std::uint32_t high = std::min(run_high, piece_high);
        if (low > high) return;
        const std::size_t pair = index + (low - run_low);
        // Pairs before this one are not read here: a zero byte among them
        // ends the line as it does for the image reader jumping over them.
        const Piece text = pair == 0 ? line : Piece{line.text, text_length(line)};
        if constexpr (first_pass) {
            add_running(block, *mark, text, pair, low - piece_low, low, high);
            return;
        }
        if (!mark->is_slot()) {
            // Its turn comes in a pass over the whole file: with an image of
            // its stretches when its first-pass sum has them, else of the
            // whole block. Inside the piece the first invalid pair ends the
            // record's data: a run that stores nothing takes no image. (A
            // block with an image finds that out as it decodes.)
            if (!whole_file_pass_) return;
            if (data_pair(text, pair) == invalid_pair) return;
            const bool whole_block = mark->is(Kind::no_data_yet);
            if (!take_slot(block, *mark)) {
                // No room in this pass: the next one (a waiting block keeps its mark).
                if (whole_block) *mark = BlockMark::deferred();
                any_deferred_ = true;
                return;
            }
        }
        SlotUse& use = slots_[mark->index()];
        if (use.takes_back) store_taken_back(use, text, pair, low, high);
        else store_in_image(use, text, pair, low, high);
    }

    // The digits of data pair `first` of the line on, and how many of up
    // to `count` pairs from there lie whole in it: a pair cut by the
    // piece's end is invalid, as is one past it.
    struct PairsAt {
        const unsigned char* digits;
        std::uint32_t readable;
    };
    static PairsAt pairs_at(const Piece& line, std::size_t first, std::size_t count) noexcept {
        const std::size_t position = data_position + 2 * first;
        const std::size_t whole = position < line.length ? (line.length - position) / 2 : 0;
        // A run lies in one record: at most 255 pairs.
        return {reinterpret_cast<const unsigned char*>(line.text) + position,
                static_cast<std::uint32_t>(whole < count ? whole : count)};
    }

    // Decodes the pairs for offsets low..high of a block into its image, up
    // to the first invalid one. Last write wins.
    void store_in_image(SlotUse& use, const Piece& text, std::size_t pair, std::uint32_t low,
                        std::uint32_t high) noexcept {
        const ImageParts parts = parts_of(use);
        std::uint32_t at = use.at, n = 0;
        for (; n < parts.count && parts.last[n] < low; ++n) at += parts.last[n] - parts.first[n] + 1u;
        // A run the first pass saw no store reach: the file changed.
        if (n == parts.count || low < parts.first[n]) return;
        // The first invalid pair ends what the first pass saw stored, so
        // that the part may end before the run does.
        const PairsAt pairs = pairs_at(text, pair, std::min(high, std::uint32_t{parts.last[n]}) - low + 1);
        if (decode_pair_complements(pairs.digits, pairs.readable, image_ + at + (low - parts.first[n]), sse2_) > 0)
            use.stored = true;
    }

    // Decodes, of the pairs for offsets low..high of a block, those that
    // store in the bytes its take-back needs, from lines before its record
    // only: their values then, last write wins.
    void store_taken_back(SlotUse& use, const Piece& text, std::size_t pair, std::uint32_t low,
                          std::uint32_t high) noexcept {
        const TakeBack& back = take_backs_[use.holds.index()];
        if (lines_->piece_start() >= back.before) return;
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
            image_[use.at + (offset - back.low)] = static_cast<std::uint8_t>(0xFF - value);
            use.stored = true;
        }
    }


    // Whether the run at the span cursor lies past the record of a block
    // that the pass reads only for its take-back.
    bool past_take_back(const SlotUse& use) const noexcept {
        return use.takes_back &&
               span_cursor_ > static_cast<std::size_t>(take_backs_[use.holds.index()].last_run);
    }

    // A slot for the block, with image memory for the parts that its mark
    // (recorded, taking_back, waiting or no_data_yet: see SlotUse) says;
    // the mark then names the slot. False when the pass has no slot or no
    // memory left for it.
    bool take_slot(std::uint16_t block, BlockMark& mark) noexcept {
        if (images_in_use_ == slot_limit_) return false;
        if (slots_.size() == images_in_use_ &&
            !slots_.push_back(SlotUse{0, BlockMark::outside_range(), 0, false, false}))
            return false;
        SlotUse& use = slots_[images_in_use_];
        // Field by field (see start_run).
        use.at = static_cast<std::uint32_t>(image_used_);
        use.holds = mark;
        use.block = block;
        use.stored = false;
        use.takes_back = mark.is(Kind::taking_back);
        if (use.takes_back) ++take_backs_in_pass_;
        const std::size_t bytes = bytes_of(parts_of(use));
        if (bytes > image_size_ - image_used_) return false;
        image_used_ += bytes;
        mark = BlockMark::slot(images_in_use_++);
        return true;
    }

    ImageParts parts_of(const SlotUse& use) const noexcept {
        if (use.takes_back) {
            const TakeBack& back = take_backs_[use.holds.index()];
            return {&back.low, &back.high, 1};
        }
        if (use.holds.is(Kind::no_data_yet)) return {whole_block_first, whole_block_last, 1};
        const RunningSum& running = running_[use.holds.index()];
        return {running.stretches.first, running.stretches.last, running.stretches.count};
    }

    // Zeroed image memory of at least `wanted` bytes (a whole block at the
    // least), had once for all passes and made larger when a pass needs
    // more; false when none can be had.
    bool have_image_memory(std::size_t wanted) noexcept {
        wanted = std::max<std::size_t>(wanted, block_count);
        if (image_size_ >= wanted) return true;
        auto* larger = static_cast<std::uint8_t*>(std::calloc(wanted, 1));
        if (larger == nullptr) return image_ != nullptr;
        std::free(image_);
        image_ = larger;
        image_size_ = wanted;
        return true;
    }

    // The piece and the entry of a block that the last record did not
    // touch. Only the first pass gives blocks entries; after it a block
    // without one has nothing left to be read for.
    template <bool first_pass>
    void find_block(std::uint16_t block) noexcept {
        if constexpr (first_pass) leave_open_run();
        last_run_bytes_ = 0;  // the last run kept is another block's
        last_block_ = block;
        last_mark_ = nullptr;
        if (!pieces_.piece_in(block, last_piece_)) return;
        if constexpr (!first_pass) {
            last_mark_ = mark_of_block_.find(block);
            return;
        }
        last_mark_ = mark_of_block_.find_or_make(block, BlockMark::no_data_yet());
        if (last_mark_ == nullptr) out_of_memory_ = true;
        else if (last_mark_->is_slot()) {
            RunningSum& running = running_[last_mark_->index()];
            run_before_visit_ = running.last_run;
            note_line(running);
            open_run_ = static_cast<std::int32_t>(last_mark_->index());
        }
    }

    // Forgets the last block, whose entry the next pass may not have.
    void forget_last_block() noexcept {
        if (first_pass_) leave_open_run();
        last_block_ = no_block;
        last_mark_ = nullptr;
    }

    // The run of the block that records last stored in ends with the line
    // being read: as long as records stay in one block, its lines cost its
    // run nothing. The run may take in a line that stores elsewhere, or
    // nowhere, which an image pass reads to no effect.
    void leave_open_run() noexcept {
        if (open_run_ < 0) return;
        extend_run(running_[static_cast<std::size_t>(open_run_)]);
        open_run_ = -1;
    }

    // First pass: sums the pairs of a run that meets no stretch of its
    // block; a run that meets one is resolved among the bytes of the
    // block's last run when it lies in them, else taken back later (see
    // TakeBack) or left to an image pass. The line lies in the block's open
    // run (see leave_open_run); a run that stores nothing leaves the block as
    // it is.
    void add_running(std::uint16_t block, BlockMark& mark, const Piece& text, std::size_t pair,
                     std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept {
        if (mark.is_slot()) {
            RunningSum& running = running_[mark.index()];
            if (low == running.next_offset) {
                // The usual run: where the last one ended, the open stretch grows.
                running.next_offset += add_and_keep(running, text, pair, high - low + 1, from_piece_start, low);
                return;
            }
        }
        add_other_run(block, mark, text, pair, from_piece_start, low, high);
    }

    // The block's first run, one past a gap, or one below what it holds.
    // (The usual run of a block the record before stored in goes its own
    // way inline: see goes_on_in_last_block.)
    void add_other_run(std::uint16_t block, BlockMark& mark, const Piece& text, std::size_t pair,
                       std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept {
        const std::uint32_t count = high - low + 1;
        if (data_pair(text, pair) == invalid_pair) return;
        if (mark.is(Kind::no_data_yet)) {
            if (running_.size() == reserve_after) reserve_for_blocks();
            const std::size_t slot = running_.size();
            RunningSum* const made = running_.append();
            if (made == nullptr) {
                // No memory for its sum: the block waits for a pass over the whole file.
                mark = BlockMark::deferred();
                any_deferred_ = true;
                ++waiting_blocks_;
                whole_file_bytes_ += block_count;
                return;
            }
            mark = BlockMark::slot(slot);
            RunningSum& running = *made;
            running = RunningSum{};  // in place (see start_run)
            running.last_run = -1;
            running.block = block;
            running.stretches.open_at(low);
            running.next_offset = low + add_and_keep(running, text, pair, count, from_piece_start, low);
            start_run(running);
            // The block's run stays open while records store in it.
            open_run_ = static_cast<std::int32_t>(slot);
            return;
        }
        RunningSum& running = running_[mark.index()];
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
        // Below where the block's stores go on. Its pairs are looked at
        // only when they overwrite nothing, or only bytes of the last run.
        if (running.stretches.meets_below_open(low, high)) {
            if (low >= last_run_low_ && high < last_run_low_ + last_run_bytes_) {
                write_over_last_run(running, text, pair, count, from_piece_start, low);
                return;
            }
            if (take_back_later(mark.index(), running, text, pair, count, from_piece_start, low))
                return;
            needs_image(running);
            running.stretches.cover(low, high);
            return;
        }
        const std::uint32_t stored = add_pairs(text, pair, count, running.lanes, from_piece_start);
        running.stretches.add_below_open(low, low + stored - 1);
    }

    // Sums the pairs of a run into the block's lanes as add_pairs does and
    // keeps their complements as the last run; returns how many were valid.
    std::uint32_t add_and_keep(RunningSum& running, const Piece& text, std::size_t pair, std::uint32_t count,
                               std::uint32_t from_piece_start, std::uint32_t low) noexcept {
        last_run_low_ = low;
        last_run_bytes_ = add_pairs(text, pair, count, running.lanes, from_piece_start, last_run_);
        return last_run_bytes_;
    }

    // A run over bytes of the last run: each byte it stores replaces the one
    // there, in the lanes and in the last run.
    void write_over_last_run(RunningSum& running, const Piece& text, std::size_t pair, std::uint32_t count,
                             std::uint32_t from_piece_start, std::uint32_t low) noexcept {
        const PairsAt pairs = pairs_at(text, pair, count);
        std::uint8_t complements[255];  // a run lies in one record
        const std::uint32_t stored = decode_pair_complements(pairs.digits, pairs.readable, complements, sse2_);
        for (std::uint32_t n = 0; n < stored; ++n) {
            std::uint8_t& kept = last_run_[low - last_run_low_ + n];
            running.lanes[(from_piece_start + n) & 3] += std::uint32_t{complements[n]} - kept;
            kept = complements[n];
        }
    }

    // A run over bytes stored before other blocks' records came between
    // (see TakeBack): summed as it comes, and kept as the last run, when the
    // block takes nothing back yet and its runs are all noted. False, with
    // nothing changed, otherwise.
    bool take_back_later(std::size_t place, RunningSum& running, const Piece& text, std::size_t pair,
                         std::uint32_t count, std::uint32_t from_piece_start, std::uint32_t low) noexcept {
        if (running.takes_back || running.unrecorded || running.last_run < 0) return false;
        const std::uint64_t before = lines_->piece_start();
        if (before > 0xFFFFFFFFu) return false;
        // The run that took this line in, or, when it begins here, the one before.
        const std::int32_t last_run =
            runs_[static_cast<std::size_t>(running.last_run)].start < before ? running.last_run : run_before_visit_;
        if (last_run < 0) return false;
        if (take_backs_.size() == reserve_after) {
            // A failure here only leaves the growth to append.
            (void)take_backs_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records_bound_, 0x10000)));
        }
        TakeBack* const back = take_backs_.append();
        if (back == nullptr) return false;
        const std::uint32_t stored = add_and_keep(running, text, pair, count, from_piece_start, low);
        const std::uint32_t high = low + stored - 1;
        // Field by field, in place (see start_run).
        back->before = static_cast<std::uint32_t>(before);
        back->last_run = last_run;
        back->place = static_cast<std::uint16_t>(place);
        back->block = running.block;
        back->low = static_cast<std::uint16_t>(low);
        back->high = static_cast<std::uint16_t>(high);
        running.takes_back = true;
        // Its bytes join the stretches (most often they lie in one); the
        // open one, closed for it, stays the highest.
        Stretches& stretches = running.stretches;
        stretches.close_open(running.next_offset - 1);
        if (!stretches.within(low, high)) stretches.cover(low, high);
        running.next_offset = stretches.last[stretches.count - 1] + 1u;
        return true;
    }

    // Records of the block overlapped: its sums no longer hold. Its image
    // needs its stretches, the open one closed where its stores ended, and
    // every run from here on (see cover).
    static void needs_image(RunningSum& running) noexcept {
        running.stretches.close_open(running.next_offset - 1);
        running.needs_image = true;
        running.next_offset = out_of_order_offset;
    }

    // Notes where the line being read lies among the runs of a block that
    // records come back to: in its latest run when that ends close before
    // it, else in a run of its own.
    void note_line(RunningSum& running) noexcept {
        if (running.unrecorded || running.last_run < 0) return;
        const Run& run = runs_[static_cast<std::size_t>(running.last_run)];
        // Unsigned: a line that begins before the run's end (none should)
        // starts a run of its own.
        if (lines_->piece_start() - (std::uint64_t{run.start} + run.length) <= run_merge_gap) {
            extend_run(running);
            return;
        }
        start_run(running);
    }

    // Room for the sums of as many blocks as the file's size allows, once
    // it has shown many.
    void reserve_for_blocks() noexcept {
        const auto blocks = static_cast<std::size_t>(std::min<std::uint64_t>(records_bound_, 0x10000));
        // A failure here only leaves the growth to append.
        (void)running_.reserve(blocks);
    }

    // Starts a run of the block at the piece being read, the bases in force
    // noted with it; a block whose run finds no room is marked to be read
    // with the whole file.
    void start_run(RunningSum& running) noexcept {
        if (running.unrecorded) return;
        const std::uint64_t start = lines_->piece_start();
        const std::uint64_t end = lines_->piece_end();
        if (runs_.size() == reserve_after) {
            // A failure here only leaves the growth to append.
            (void)runs_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records_bound_, run_limit_)));
        }
        Run* const run = end > 0xFFFFFFFFu || runs_.size() >= run_limit_ ? nullptr : runs_.append();
        if (run == nullptr) {
            running.unrecorded = true;
            return;
        }
        // Field by field, in place: a Run made whole on the stack first was
        // written there in halves and copied in words, a stall in 32-bit code.
        run->start = static_cast<std::uint32_t>(start);
        run->length = static_cast<std::uint32_t>(end - start);
        run->block = running.block;
        run->upper_linear_base = state_->upper_linear_base;
        run->segment_base = state_->segment_base;
        run->last_of_block = false;
        running.last_run = static_cast<std::int32_t>(runs_.size() - 1);
    }

    // Ends the block's latest run with the piece being read.
    void extend_run(RunningSum& running) noexcept {
        if (running.unrecorded || running.last_run < 0) return;
        const std::uint64_t end = lines_->piece_end();
        if (end > 0xFFFFFFFFu) {
            running.unrecorded = true;
            return;
        }
        Run& run = runs_[static_cast<std::size_t>(running.last_run)];
        run.length = static_cast<std::uint32_t>(end) - run.start;
    }

    // Adds the complement of each of up to count data pairs from pair
    // `first` to lanes[(first_lane + n) % 4], n its place from `first`, up
    // to the first invalid one, as the image reader reads them; returns how
    // many were valid.
    std::uint32_t add_pairs(const Piece& line, std::size_t first, std::size_t count, std::uint32_t lanes[4],
                            std::uint32_t first_lane, std::uint8_t* kept = nullptr) const noexcept {
        const PairsAt pairs = pairs_at(line, first, count);
        return add_complements_to_lanes(pairs.digits, pairs.readable, lanes, first_lane, sse2_, kept);
    }

    // Adds the piece's bytes and its words (counted from its first address,
    // the last one padded with 0xFF past the piece) to the sums from the
    // lane sums of its complements: a byte is 0xFF - e and a word
    // 0xFFFFFFFF - e, so the sums over the whole piece follow from the sums
    // of e, and a word sum is the four byte lanes' sums shifted into place.
    static void add_complements(PieceBounds bounds, const std::uint32_t lanes[4], RangeSums& sums) noexcept {
        const std::uint32_t length = std::uint32_t{bounds.high} - bounds.low + 1;
        const std::uint32_t words = (length + 3) / 4;
        sums.byte_sum += 0xFFu * length - byte_sum_of(lanes);
        sums.word_sum += 0xFFFFFFFFu * words - word_sum_of(lanes);
    }

    // Adds back the complements that a take-back found (see TakeBack): the
    // first pass subtracted them from the piece's sums with the rest.
    static void take_back_complements(const std::uint32_t lanes[4], RangeSums& sums) noexcept {
        sums.byte_sum += byte_sum_of(lanes);
        sums.word_sum += word_sum_of(lanes);
    }

    // The sum of the bytes whose lanes these are, and of their words: the
    // four lanes shifted into place, the first the most significant.
    static std::uint32_t byte_sum_of(const std::uint32_t lanes[4]) noexcept {
        return lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    static std::uint32_t word_sum_of(const std::uint32_t lanes[4]) noexcept {
        return (lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3];
    }

    RangePieces pieces_;
    std::size_t slot_limit_;                  // blocks one pass may take
    std::size_t run_limit_;                   // runs the first pass may note
    SparseBlockTable<BlockMark> mark_of_block_;  // per block: its slot or what else is left to do
    bool out_of_memory_ = false;              // a block with data found no room for its entry
    std::uint8_t* image_ = nullptr;             // the images of a pass (owned), reused each pass
    std::size_t image_size_ = 0;                // its bytes
    std::size_t image_used_ = 0;                // of them, those the blocks of this pass take
    std::size_t recorded_bytes_ = 0;            // image bytes that the recorded blocks left take
    heap::Vector<SlotUse> slots_;                // what each image in use holds
    bool stalled_ = false;                      // the last pass took no block while some wait
    std::size_t images_in_use_ = 0;             // slots taken in this pass
    std::size_t take_backs_in_pass_ = 0;        // of them, take-backs
    bool any_deferred_ = false;                 // a block with data waits for another pass
    std::size_t whole_file_bytes_ = 0;          // image bytes of the blocks that wait for a pass over the whole file
    std::size_t waiting_blocks_ = 0;            // how many they are
    bool stretches_wait_ = false;               // some of them have first-pass sums, whose stretches stay
    bool first_pass_ = true;                    // sums run as records come; no images yet
    bool sse2_;                                 // pairs are decoded on the SSE2 path (fast_paths.h)
    static constexpr std::uint32_t no_block = 0x10000;
    std::uint32_t last_block_ = no_block;       // the block the last run fell in, if any
    BlockMark* last_mark_ = nullptr;            // its mark (table pages never move), or null
    PieceBounds last_piece_{0, 0};              // its piece, when it has an entry
    std::int32_t open_run_ = -1;                // first pass: the running sum of the last block, if any
    heap::Vector<RunningSum> running_;          // first pass: the sums of each block with data
    // First pass: the complements that the current block's latest run in
    // rising order (or past a gap) stored, from last_run_low_ on. A record
    // that then writes over some of them, as when a file patches a few bytes
    // of the line before, is resolved there and then (last write wins)
    // without an image pass; one over bytes stored before, or after another
    // block's record came between, is taken back or needs an image.
    std::uint8_t last_run_[255];                // a run lies in one record
    std::uint32_t last_run_low_ = 0;
    std::uint32_t last_run_bytes_ = 0;          // 0: none kept
    const LineSource* lines_ = nullptr;         // the source, for where a piece lies
    // First pass: the current block's latest run when records came back to it.
    std::int32_t run_before_visit_ = -1;
    heap::Vector<TakeBack> take_backs_;         // bytes written over long after they were stored
    const AddressState* state_ = nullptr;       // first pass: the bases in force
    std::uint64_t records_bound_ = 0;           // most records the file's size allows
    heap::Vector<Run> runs_;                    // where the lines of each block lie, in file order
    std::size_t recorded_left_ = 0;             // blocks whose runs are still to be read
    bool whole_file_left_ = false;              // a block with data waits for a whole-file pass
    bool whole_file_pass_ = false;              // this image pass reads the whole file
    std::size_t next_run_ = 0;                  // first run whose block is not yet taken
    std::size_t span_cursor_ = 0;               // next run for next_span to look at
    std::size_t blocks_unfinished_ = 0;         // blocks taken whose last run is still to come
};

}  // namespace

RangeSums range_sums(const char* file_name, std::uint32_t first, std::uint32_t last,
                     std::size_t blocks_per_pass, std::size_t runs_kept) noexcept {
    RangeSums sums{0, 0, 0, 0};
    if (file_name == nullptr || file_name[0] == '\0') return sums;
    File file = File::for_reading(file_name);
    if (!file.is_open()) return sums;
    ++sums.passes;
    ++sums.whole_passes;
    const RangeSums failed{0, 0, sums.passes, sums.whole_passes};
    // One look at the size serves the buffer and the bookkeeping.
    const std::int64_t file_size = file.opened_size();
    LineSource lines(file, system_line_ends(), LineSource::no_limit, block_size_for(file_size));
    if (lines.out_of_memory()) return failed;
    BlockStore store(RangePieces(first, last), blocks_per_pass, runs_kept);
    AddressState state;
    store.record_runs_of(lines, state);
    store.expect_file_size(file_size);
    // A read error makes every piece's reading fail: nothing counts.
    if (!walk_records(lines, state, store)) return failed;
    // Without the bookkeeping of every block with data no sum is known.
    if (store.out_of_memory()) return failed;
    while (store.finish_pass(sums)) {
        if (store.stalled()) return {0, 0, sums.passes, sums.whole_passes};
        ++sums.passes;
        if (store.plan_pass()) {
            Run span{};
            while (store.next_span(span)) {
                if (!file.seek(span.start)) return {0, 0, sums.passes, sums.whole_passes};
                lines.restart(span.length, span.start);
                state = AddressState{span.upper_linear_base, span.segment_base, false};
                if (!walk_records(lines, state, store)) return {0, 0, sums.passes, sums.whole_passes};
            }
        } else {
            ++sums.whole_passes;
            if (!file.seek(0)) return {0, 0, sums.passes, sums.whole_passes};
            lines.restart(LineSource::no_limit);
            state = AddressState{};
            if (!walk_records(lines, state, store)) return {0, 0, sums.passes, sums.whole_passes};
        }
    }
    return sums;
}

}  // namespace tarvek::hexfile
