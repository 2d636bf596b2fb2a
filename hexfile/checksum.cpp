#include "hexfile/checksum.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "hexfile/block_table.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/range_pieces.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record_walk.h"
#include "host/heap.h"

namespace tarvek::hexfile {

namespace {

// What a block's entry in the slot table says, besides a slot >= 0 (a
// running sum in the first pass, an image in the later ones).
constexpr std::int32_t outside_range = -1;  // no piece here, or summed in an earlier pass
constexpr std::int32_t no_data_yet = -2;    // a piece that has received no data this pass
constexpr std::int32_t deferred = -3;       // a piece with data, left for a later pass
// A piece with data left for a pass over its recorded runs only: this mark
// less the set of its image's pages that stores reach (never empty).
constexpr std::int32_t recorded = -5;

constexpr std::int32_t recorded_entry(std::uint16_t pages) noexcept { return recorded - pages; }
constexpr bool is_recorded(std::int32_t entry) noexcept { return entry <= recorded; }
constexpr std::uint16_t recorded_pages(std::int32_t entry) noexcept {
    return static_cast<std::uint16_t>(recorded - entry);
}

// The value of every two-character pair by the pair rule, indexed by the
// first character times 256 plus the second; above 0xFF when invalid.
// Filled as the library loads (too many steps for some compilers' constant
// evaluation): static storage, so no heap block and no first-use guard.
const std::array<std::uint16_t, 0x10000> pair_table = [] {
    std::array<std::uint16_t, 0x10000> values{};
    for (std::uint32_t pair = 0; pair < 0x10000; ++pair) {
        const std::uint8_t high = digit_table[pair >> 8];
        const std::uint8_t low = digit_table[pair & 0xFF];
        values[pair] = (high | low) & 0xF0 ? 0x100 : static_cast<std::uint16_t>(high << 4 | low);
    }
    return values;
}();

// The image of one block holds the complement of each stored byte, so that
// zero, what a fresh page holds, stands for an undefined address (0xFF). It
// is made of pages, only those that stores reach: a block with a few records
// costs a page or two, and a pass takes as many blocks as the pages allow.
constexpr std::uint32_t page_bytes = 4096;
constexpr std::uint32_t pages_per_block = block_count / page_bytes;
constexpr std::uint16_t every_page = 0xFFFF;
constexpr std::uint16_t no_page = 0xFFFF;

// Pages all images of a pass share: 28.5 MiB, under 32 MiB with the runs,
// the block table and the line buffer. 456 blocks stored all over fit.
constexpr std::size_t page_limit = 7296;

// Pages a pass over recorded runs takes at most (4 MiB), unless its first
// block needs more: such a pass reads only its blocks' runs, so smaller
// passes cost little more, while the pages they reuse stay in the caches.
// A pass over the whole file takes as many as the pool has.
constexpr std::uint32_t pages_per_recorded_pass = 1024;

// A page is zeroed again after its pass in chunks of this many bytes, only
// those that stores reached.
constexpr std::uint32_t chunk_bytes = page_bytes / 64;

// The pages a stored run low..high of a block reaches.
constexpr std::uint16_t pages_of(std::uint32_t low, std::uint32_t high) noexcept {
    return static_cast<std::uint16_t>((2u << (high / page_bytes)) - (1u << (low / page_bytes)));
}

// What one image holds in a pass: its block, whether stores reached it, the
// sums of its complements per lane (offset from the piece's start modulo 4),
// kept as each store replaces what the image held, and its pages.
struct SlotUse {
    std::uint16_t block;
    bool stored;
    std::uint32_t lanes[4];
    std::uint16_t pages[pages_per_block];  // in the pool, no_page where stores never reach
};

// A piece whose records come in rising order without overlap needs no
// image: the first pass sums its bytes as they come. These are the sums of
// the complements of the stored bytes per lane (offset from the piece's
// start modulo 4), and the offset below which the piece is already written.
struct RunningSum {
    std::uint16_t block;
    std::uint32_t lanes[4];
    std::uint32_t next_offset;
    std::int32_t last_run;  // the block's latest run of lines, -1 before its first
    std::uint16_t pages;    // of the block's image that its stores reach
    bool needs_image;       // out of order past what the kept bytes hold: an image pass
    bool unrecorded;        // a run found no room: the image pass reads the whole file
    bool out_of_order;      // a run came below next_offset: the lanes no longer hold
    std::uint8_t kept;      // bytes in its place among the kept bytes
    std::int32_t keeping;   // that place (in kept_), -1 when it has none
};

// While a block has stored few bytes, the first pass keeps each of them: a
// record that then comes below the others, as when a file sets a few bytes
// of each block out of order, is resolved there and then (last write wins),
// without an image pass. A block that stores more needs an image as before.
constexpr std::uint32_t bytes_kept_per_block = 32;

struct KeptByte {
    std::uint16_t offset;
    std::uint8_t complement;
};

struct KeptBytes {
    KeptByte bytes[bytes_kept_per_block];
};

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

// A run of a block whose next line that stores there begins at most this
// far past its end takes that line in too, lines between included: one
// address record or short line of another block between two of its lines
// does not cost a run. Reading the lines between again is harmless, since
// spans are read in file order and a line is read once a pass.
constexpr std::uint32_t run_merge_gap = 64;

// Receives the data records of one pass: stores every byte that reading the
// file over its piece would store, in the image of the piece's block.
class BlockStore {
public:
    BlockStore(RangePieces pieces, std::size_t blocks_per_pass, std::size_t runs_kept) noexcept
        : pieces_(pieces),
          slot_limit_(std::max<std::size_t>(blocks_per_pass, 1)),
          run_limit_(runs_kept) {}

    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;
    ~BlockStore() {
        for (std::uint8_t* page : pool_) std::free(page);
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

    // Room for the first pass's bookkeeping, had at once rather than by
    // doubling (each step a copy, and fresh pages to fault in): a record
    // takes at least 12 bytes of the file, so no more blocks can hold data.
    void expect_file_size(std::int64_t size) noexcept {
        if (size <= 0) return;
        const auto records = static_cast<std::uint64_t>(size) / 12 + 1;
        const auto blocks = static_cast<std::size_t>(std::min<std::uint64_t>(records, 0x10000));
        // A failure here only leaves the growth to push_back.
        (void)running_.reserve(blocks);
        (void)kept_.reserve(blocks);
        (void)runs_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records, run_limit_)));
    }

    // A record spans at most two blocks (255 bytes); each byte is decided
    // against its own block's piece, independently of the other block.
    void operator()(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
        std::uint32_t index = 0;
        while (index < header.byte_count) {
            const std::uint32_t at = address + index;
            const std::uint32_t room = block_count - (at & 0xFFFF);
            const std::uint32_t run = std::min<std::uint32_t>(header.byte_count - index, room);
            store_run(line, index, run, at);
            index += run;
        }
    }

    // Adds the pieces of this pass to the sums, marks their blocks done and
    // readies the deferred ones for the next pass. False when none is left.
    bool finish_pass(RangeSums& sums) noexcept {
        if (first_pass_) return finish_first_pass(sums);
        if (whole_file_pass_) {
            whole_file_left_ = any_deferred_;
        } else {
            recorded_left_ -= images_in_use_;
        }
        const bool more = whole_file_left_ || recorded_left_ > 0;
        stalled_ = more && images_in_use_ == 0;
        for (std::size_t slot = 0; slot < images_in_use_; ++slot) {
            SlotUse& use = slots_[slot];
            // A block taken for its runs that received nothing (the file
            // changed) counts nothing.
            if (use.stored) add_complements(*pieces_.piece_in(use.block), use.lanes, sums);
            // Zero again what this pass wrote, for the page's next block.
            if (more) give_back_pages(use);
            *slot_of_block_.find(use.block) = outside_range;
        }
        images_in_use_ = 0;
        if (!more) return false;
        if (whole_file_pass_) {
            any_deferred_ = false;
            slot_of_block_.for_each([](std::int32_t& entry) {
                if (entry == deferred) entry = no_data_yet;
            });
        }
        return true;
    }

    // Readies the next image pass. While blocks with recorded runs are left,
    // it takes the next of them in the order of their runs, as many as it
    // has slots and pages for, and returns true: read the spans that
    // next_span gives. Otherwise false: read the whole file.
    bool plan_pass() noexcept {
        whole_file_pass_ = recorded_left_ == 0;
        if (whole_file_pass_) return false;
        span_cursor_ = next_run_;
        std::uint32_t pages_taken = 0;
        for (; next_run_ < runs_.size(); ++next_run_) {
            const Run& run = runs_[next_run_];
            std::int32_t* const entry = slot_of_block_.find(run.block);
            if (entry == nullptr || !is_recorded(*entry)) continue;
            const std::uint16_t pages = recorded_pages(*entry);
            const auto count = static_cast<std::uint32_t>(__builtin_popcount(pages));
            if (images_in_use_ > 0 && pages_taken + count > pages_per_recorded_pass) break;
            if (take_slot(run.block, pages, *entry) < 0) break;
            pages_taken += count;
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
            const std::int32_t* const entry = slot_of_block_.find(run.block);
            if (entry == nullptr || *entry < 0) {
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
    // The running sums are added; blocks whose records overlapped or came
    // out of order are read again with images.
    bool finish_first_pass(RangeSums& sums) noexcept {
        first_pass_ = false;
        lines_ = nullptr;
        state_ = nullptr;
        for (std::size_t slot = 0; slot < running_.size(); ++slot) {
            const RunningSum& running = running_[slot];
            std::int32_t& entry = *slot_of_block_.find(running.block);
            if (entry != static_cast<std::int32_t>(slot)) continue;
            if (!running.needs_image) {
                const PieceBounds bounds = *pieces_.piece_in(running.block);
                if (running.out_of_order) add_kept(running, bounds, sums);
                else add_complements(bounds, running.lanes, sums);
                entry = outside_range;
            } else if (running.unrecorded) {
                entry = deferred;
                any_deferred_ = true;
            } else {
                entry = recorded_entry(running.pages);
                runs_[static_cast<std::size_t>(running.last_run)].last_of_block = true;
                ++recorded_left_;
            }
        }
        running_.release();
        kept_.release();
        whole_file_left_ = any_deferred_;
        if (!any_deferred_ && recorded_left_ == 0) return false;
        any_deferred_ = false;
        // Blocks without an entry read as outside_range from here on.
        slot_of_block_.for_each([](std::int32_t& entry) {
            if (entry == deferred) entry = no_data_yet;
            else if (entry == no_data_yet) entry = outside_range;  // the file stores nothing there
        });
        return true;
    }

    // Adds a piece whose records came out of order from its kept bytes.
    void add_kept(const RunningSum& running, PieceBounds bounds, RangeSums& sums) const noexcept {
        std::uint32_t lanes[4] = {0, 0, 0, 0};
        const KeptByte* const kept = kept_[static_cast<std::size_t>(running.keeping)].bytes;
        for (std::uint32_t k = 0; k < running.kept; ++k)
            lanes[(kept[k].offset - bounds.low) & 3] += kept[k].complement;
        add_complements(bounds, lanes, sums);
    }

    // What a block's entry holds before the first pass has seen its data.
    auto initial_entry() const noexcept {
        return [this](std::uint16_t block) { return pieces_.piece_in(block) ? no_data_yet : outside_range; };
    }

    // Bytes index .. index + run - 1 of the record, all in the block of `at`.
    void store_run(const Piece& line, std::uint32_t index, std::uint32_t run, std::uint32_t at) noexcept {
        const std::uint16_t block = block_of(at);
        const std::optional<PieceBounds> piece = pieces_.piece_in(block);
        if (!piece) return;
        // Only the first pass gives blocks entries; after it a block without
        // one has nothing left to be read for.
        std::int32_t* const entry = first_pass_ ? slot_of_block_.find_or_make(block, initial_entry())
                                                : slot_of_block_.find(block);
        if (entry == nullptr) {
            if (first_pass_) out_of_memory_ = true;
            return;
        }
        std::int32_t slot = *entry;
        if (slot == outside_range || slot == deferred || is_recorded(slot)) return;
        // Field by field: a copy of the whole optional's value would wait
        // on the narrower stores that made it.
        const std::uint32_t piece_low = piece->low;
        const std::uint32_t piece_high = piece->high;
        const std::uint32_t run_low = at & 0xFFFF;
        const std::uint32_t run_high = run_low + run - 1;
        const std::uint32_t low = std::max(run_low, piece_low);
        const std::uint32_t high = std::min(run_high, piece_high);
        if (low > high) return;
        const std::size_t pair = index + (low - run_low);
        // Pairs before this one are not read here: a zero byte among them
        // ends the line as it does for the image reader jumping over them.
        const Piece text = pair == 0 ? line : Piece{line.text, text_length(line)};
        // Inside the piece the first invalid pair ends the record's data.
        if (data_pair(text, pair) == invalid_pair) return;
        if (first_pass_) {
            add_running(block, *entry, text, pair, low - piece_low, low, high);
            return;
        }
        if (slot == no_data_yet) {
            // Its turn comes in a pass over the whole file, which does not
            // know which pages it needs.
            if (!whole_file_pass_) return;
            slot = take_slot(block, every_page, *entry);
            if (slot < 0) {
                *entry = deferred;
                any_deferred_ = true;
                return;
            }
        }
        SlotUse& use = slots_[static_cast<std::size_t>(slot)];
        std::uint32_t* const lanes = use.lanes;
        const std::uint16_t* const pages = use.pages;
        std::uint8_t* const* const pool = pool_.begin();
        std::uint64_t* const written = written_.begin();
        const std::uint32_t lane_of_low = low - piece_low;
        bool stored = false;
        for_each_pair(text, pair, high - low + 1, [&](std::size_t n, std::uint8_t complement) {
            const std::uint32_t offset = low + static_cast<std::uint32_t>(n);
            const std::uint16_t page = pages[offset / page_bytes];
            // A page the first pass saw no store reach: the file changed.
            if (page == no_page) return;
            std::uint8_t& cell = pool[page][offset % page_bytes];
            written[page] |= std::uint64_t{1} << (offset % page_bytes / chunk_bytes);
            // Last write wins: the complement it replaces leaves the sums.
            lanes[(lane_of_low + n) & 3] += std::uint32_t{complement} - cell;
            cell = complement;
            stored = true;
        });
        use.stored = use.stored || stored;
    }

    // A slot for the block, with pool pages for the pages of its image in
    // `wanted`; -1 when the pass has no slot or no pages left for it.
    std::int32_t take_slot(std::uint16_t block, std::uint16_t wanted, std::int32_t& entry) noexcept {
        if (images_in_use_ == slot_limit_) return -1;
        if (slots_.size() == images_in_use_ && !slots_.push_back(SlotUse{})) return -1;
        SlotUse& use = slots_[images_in_use_];
        use.block = block;
        use.stored = false;
        for (std::uint32_t& lane : use.lanes) lane = 0;
        for (std::uint16_t& page : use.pages) page = no_page;
        for (std::uint32_t pages = wanted; pages != 0; pages &= pages - 1) {
            std::uint16_t& page = use.pages[lowest_bit(pages)];
            page = page_from_pool();
            if (page == no_page) {
                give_back_pages(use);
                return -1;
            }
        }
        entry = static_cast<std::int32_t>(images_in_use_++);
        return entry;
    }

    static std::uint32_t lowest_bit(std::uint64_t bits) noexcept {
        return static_cast<std::uint32_t>(__builtin_ctzll(bits));
    }

    // A zeroed page of the pool, made when none is free and the limit
    // allows; no_page when none can be had.
    std::uint16_t page_from_pool() noexcept {
        if (!free_pages_.empty()) {
            const std::uint16_t page = *(free_pages_.end() - 1);
            free_pages_.swap_remove(free_pages_.size() - 1);
            return page;
        }
        if (pool_.size() >= page_limit) return no_page;
        // Room to give every page back is had before the first page.
        if (!free_pages_.reserve(page_limit) || !written_.reserve(page_limit)) return no_page;
        auto* page = static_cast<std::uint8_t*>(std::calloc(page_bytes, 1));
        if (page == nullptr || !pool_.push_back(page)) {
            std::free(page);
            return no_page;
        }
        written_.push_back(0);
        return static_cast<std::uint16_t>(pool_.size() - 1);
    }

    // Zeroes the chunks of the slot's pages that stores reached and frees
    // the pages for other blocks.
    void give_back_pages(SlotUse& use) noexcept {
        for (std::uint16_t& page : use.pages) {
            if (page == no_page) continue;
            for (std::uint64_t chunks = written_[page]; chunks != 0; chunks &= chunks - 1)
                std::memset(pool_[page] + lowest_bit(chunks) * chunk_bytes, 0, chunk_bytes);
            written_[page] = 0;
            free_pages_.push_back(page);  // room was reserved with the page
            page = no_page;
        }
    }

    // First pass: sums the pairs of a run that starts above what its piece
    // holds so far; any other run leaves the block to an image pass. Either
    // way the line is noted among the block's runs.
    void add_running(std::uint16_t block, std::int32_t& entry, const Piece& text, std::size_t pair,
                     std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept {
        if (entry == no_data_yet) {
            const auto slot = static_cast<std::int32_t>(running_.size());
            if (!running_.push_back(RunningSum{block, {0, 0, 0, 0}, 0, -1, 0, false, false, false, 0, -1})) {
                // No memory for its sum: the block waits for a pass over the whole file.
                entry = deferred;
                any_deferred_ = true;
                return;
            }
            entry = slot;
            running_[static_cast<std::size_t>(slot)].keeping = take_kept_place();
        }
        RunningSum& running = running_[static_cast<std::size_t>(entry)];
        note_run(running);
        running.pages |= pages_of(low, high);
        if (running.needs_image) return;
        if (running.out_of_order || low < running.next_offset) {
            running.out_of_order = true;
            if (!keep_bytes(running, text, pair, low, high, false)) running.needs_image = true;
            return;
        }
        // Summed by the pair's place in the run, then turned to the piece's lanes.
        std::uint32_t by_place[4] = {0, 0, 0, 0};
        const std::size_t stored = sum_pairs(text, pair, high - low + 1, by_place);
        for (std::uint32_t place = 0; place < 4; ++place)
            running.lanes[(from_piece_start + place) & 3] += by_place[place];
        running.next_offset = low + static_cast<std::uint32_t>(stored);
        // A block past its kept bytes gives up keeping: order alone is left.
        if (running.keeping >= 0 && !keep_bytes(running, text, pair, low, high, true)) running.keeping = -1;
    }

    // A place for a block's kept bytes; -1 without memory for one.
    std::int32_t take_kept_place() noexcept {
        const auto place = static_cast<std::int32_t>(kept_.size());
        return kept_.push_back(KeptBytes{}) ? place : -1;
    }

    // Adds the stored bytes of a run to the block's kept bytes, the last
    // write replacing an earlier one at the same offset (a run above all of
    // them, in_order, replaces none); false when they do not fit (or the
    // block has no place), and what is kept is then of no use.
    bool keep_bytes(RunningSum& running, const Piece& text, std::size_t pair, std::uint32_t low,
                    std::uint32_t high, bool in_order) noexcept {
        if (running.keeping < 0) return false;
        KeptByte* const kept = kept_[static_cast<std::size_t>(running.keeping)].bytes;
        std::uint32_t count = running.kept;
        const std::uint32_t earlier = in_order ? 0 : count;  // bytes a store may replace
        bool fits = true;
        for_each_pair(text, pair, high - low + 1, [&](std::size_t n, std::uint8_t complement) {
            const auto offset = static_cast<std::uint16_t>(low + n);
            for (std::uint32_t k = 0; k < earlier; ++k) {
                if (kept[k].offset == offset) {
                    kept[k].complement = complement;
                    return;
                }
            }
            if (count == bytes_kept_per_block) {
                fits = false;
                return;
            }
            kept[count++] = KeptByte{offset, complement};
        });
        running.kept = static_cast<std::uint8_t>(count);
        return fits;
    }

    // Takes the piece being read into the block's latest run when it begins
    // close to that run's end, into a new run otherwise; a block whose run
    // finds no room is marked to be read with the whole file.
    void note_run(RunningSum& running) noexcept {
        if (running.unrecorded) return;
        const std::uint64_t start = lines_->piece_start();
        const std::uint64_t end = lines_->piece_end();
        if (end > 0xFFFFFFFFu) {
            running.unrecorded = true;
            return;
        }
        if (running.last_run >= 0) {
            Run& run = runs_[static_cast<std::size_t>(running.last_run)];
            const std::uint32_t run_end = run.start + run.length;
            if (start <= std::uint64_t{run_end} + run_merge_gap) {
                run.length = static_cast<std::uint32_t>(end) - run.start;
                return;
            }
        }
        const Run run{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), running.block,
                      state_->upper_linear_base, state_->segment_base, false};
        if (runs_.size() >= run_limit_ || !runs_.push_back(run)) {
            running.unrecorded = true;
            return;
        }
        running.last_run = static_cast<std::int32_t>(runs_.size() - 1);
    }

    // The complements of up to count data pairs from pair `first`, summed
    // by their place modulo 4, up to the first invalid one, as
    // for_each_pair reads them; returns how many were valid. The sums are
    // locals that the line's characters cannot alias, so they are not
    // reloaded after every pair.
    static std::size_t sum_pairs(const Piece& line, std::size_t first, std::size_t count,
                                 std::uint32_t by_place[4]) noexcept {
        const std::size_t position = data_position + 2 * first;
        const std::size_t whole = position < line.length ? (line.length - position) / 2 : 0;
        const std::size_t readable = whole < count ? whole : count;
        const auto* text = reinterpret_cast<const unsigned char*>(line.text) + position;
        const std::uint16_t* values = pair_table.data();
        std::uint32_t sums[4] = {0, 0, 0, 0};
        std::size_t n = 0;
        for (; n < readable; ++n, text += 2) {
            const std::uint32_t value = values[text[0] << 8 | text[1]];
            if (value > 0xFF) break;
            sums[n & 3] += 0xFFu - value;
        }
        for (std::size_t k = 0; k < 4; ++k) by_place[k] += sums[k];
        return n;
    }

    // Hands the complement of each of up to count data pairs from pair
    // `first` to take(n, complement), stopping at the first invalid one;
    // returns how many were valid. A pair cut by the piece's end is invalid,
    // as is one past it, so only whole pairs are looked at.
    template <class Take>
    static std::size_t for_each_pair(const Piece& line, std::size_t first, std::size_t count,
                                     Take take) noexcept {
        const std::size_t position = data_position + 2 * first;
        const std::size_t whole = position < line.length ? (line.length - position) / 2 : 0;
        const std::size_t readable = whole < count ? whole : count;
        const auto* text = reinterpret_cast<const unsigned char*>(line.text) + position;
        const std::uint16_t* values = pair_table.data();
        for (std::size_t n = 0; n < readable; ++n) {
            const std::uint16_t value = values[text[2 * n] << 8 | text[2 * n + 1]];
            if (value > 0xFF) return n;
            take(n, static_cast<std::uint8_t>(~value));
        }
        return readable;
    }

    // Adds the piece's bytes and its words (counted from its first address,
    // the last one padded with 0xFF past the piece) to the sums from the
    // lane sums of its complements: a byte is 0xFF - e and a word
    // 0xFFFFFFFF - e, so the sums over the whole piece follow from the sums
    // of e, and a word sum is the four byte lanes' sums shifted into place.
    static void add_complements(PieceBounds bounds, const std::uint32_t lanes[4], RangeSums& sums) noexcept {
        const std::uint32_t length = std::uint32_t{bounds.high} - bounds.low + 1;
        const std::uint32_t words = (length + 3) / 4;
        sums.byte_sum += 0xFFu * length - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
        sums.word_sum += 0xFFFFFFFFu * words -
                         ((lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3]);
    }

    RangePieces pieces_;
    std::size_t slot_limit_;                  // blocks one pass may take
    std::size_t run_limit_;                   // runs the first pass may note
    SparseBlockTable slot_of_block_;           // per block: image slot or one of the marks above
    bool out_of_memory_ = false;              // a block with data found no room for its entry
    heap::Vector<std::uint8_t*> pool_;          // pages of the images (owned), reused each pass
    heap::Vector<std::uint64_t> written_;       // per pool page: the chunks that stores reached
    heap::Vector<std::uint16_t> free_pages_;    // pool pages no slot holds
    heap::Vector<SlotUse> slots_;                // what each image in use holds
    bool stalled_ = false;                      // the last pass took no block while some wait
    std::size_t images_in_use_ = 0;             // slots taken in this pass
    bool any_deferred_ = false;                 // a block with data waits for another pass
    bool first_pass_ = true;                    // sums run as records come; no images yet
    heap::Vector<RunningSum> running_;          // first pass: the sums of each block with data
    heap::Vector<KeptBytes> kept_;              // first pass: the bytes of blocks that stored few
    const LineSource* lines_ = nullptr;         // first pass: the source, for where a piece lies
    const AddressState* state_ = nullptr;       // first pass: the bases in force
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
    LineSource lines(file, system_line_ends(), LineSource::no_limit, block_size_for(file));
    if (lines.out_of_memory()) return failed;
    BlockStore store(RangePieces(first, last), blocks_per_pass, runs_kept);
    AddressState state;
    store.record_runs_of(lines, state);
    store.expect_file_size(file.size());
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
                lines.restart(span.length);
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
