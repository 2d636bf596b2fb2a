#include "hexfile/checksum.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "hexfile/block_table.h"
#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/pair_decode.h"
#include "hexfile/range_pieces.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record_walk.h"
#include "host/heap.h"

namespace tarvek::hexfile {

namespace {

// What a block's entry in the slot table says, besides a slot >= 0 (a
// running sum in the first pass, an image in the later ones).
constexpr std::int32_t outside_range = -1;  // nothing left to read for: summed, or no data in the first pass
constexpr std::int32_t no_data_yet = -2;    // a piece that has received no data this pass
constexpr std::int32_t deferred = -3;       // a piece with data, left for a later pass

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
// zero, what a fresh image holds, stands for an undefined address (0xFF).
// A word that runs past the block's end reads zeros there: its padding.
constexpr std::size_t image_bytes = block_count;

// What one image holds in a pass: its block, and the offsets that stores
// have reached (none while low > high); the rest of the image is zero.
struct SlotUse {
    std::uint16_t block;
    std::uint32_t low;
    std::uint32_t high;
};

// A piece whose records come in rising order without overlap needs no
// image: the first pass sums its bytes as they come. These are the sums of
// the complements of the stored bytes per lane (offset from the piece's
// start modulo 4), and the offset below which the piece is already written.
struct RunningSum {
    std::uint16_t block;
    std::uint32_t lanes[4];
    std::uint32_t next_offset;
};

// Receives the data records of one pass: stores every byte that reading the
// file over its piece would store, in the image of the piece's block.
class BlockStore {
public:
    BlockStore(RangePieces pieces, std::size_t blocks_per_pass) noexcept
        : pieces_(pieces),
          image_limit_(std::max<std::size_t>(blocks_per_pass, 1)),
          sse2_(sse2_paths_enabled()) {}

    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;
    ~BlockStore() {
        for (std::uint8_t* image : images_) std::free(image);
    }

    // Whether a page of the slot table could not be had: a block with data
    // went unrecorded, so no sum can be trusted.
    bool out_of_memory() const noexcept { return out_of_memory_; }

    // A record spans at most two blocks (255 bytes); each byte is decided
    // against its own block's piece, independently of the other block.
    void operator()(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept {
        if ((address & 0xFFFF) + header.byte_count <= block_count) {
            // The usual record, in one block.
            if (header.byte_count != 0) store_run(line, 0, header.byte_count, address);
            return;
        }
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
        forget_last_block();
        if (first_pass_) return finish_first_pass(sums);
        for (std::size_t slot = 0; slot < images_in_use_; ++slot) {
            const SlotUse& use = slots_[slot];
            std::uint8_t* image = images_[slot];
            add_piece(image, *pieces_.piece_in(use.block), use, sums);
            // Zero again what this pass wrote, for the image's next block.
            if (any_deferred_) std::memset(image + use.low, 0, use.high - use.low + 1);
            *slot_of_block_.find(use.block) = outside_range;
        }
        images_in_use_ = 0;
        if (!any_deferred_) return false;
        any_deferred_ = false;
        slot_of_block_.for_each([](std::int32_t& entry) {
            if (entry == deferred) entry = no_data_yet;
        });
        return true;
    }

    // Whether the last pass could keep at least one image: without any,
    // further passes would not get on.
    bool stalled() const noexcept { return image_limit_ == 0; }

private:
    // The running sums are added; blocks whose records overlapped or came
    // out of order are read again with images.
    bool finish_first_pass(RangeSums& sums) noexcept {
        first_pass_ = false;
        for (std::size_t slot = 0; slot < running_.size(); ++slot) {
            const RunningSum& running = running_[slot];
            std::int32_t& entry = *slot_of_block_.find(running.block);
            if (entry != static_cast<std::int32_t>(slot)) continue;
            add_complements(*pieces_.piece_in(running.block), running.lanes, sums);
            entry = outside_range;
        }
        running_.release();
        if (!any_deferred_) return false;
        any_deferred_ = false;
        // Blocks without an entry read as outside_range from here on.
        slot_of_block_.for_each([](std::int32_t& entry) {
            if (entry == deferred) entry = no_data_yet;
            else if (entry == no_data_yet) entry = outside_range;  // the file stores nothing there
        });
        return true;
    }

    // Bytes index .. index + run - 1 of the record, all in the block of `at`.
    void store_run(const Piece& line, std::uint32_t index, std::uint32_t run, std::uint32_t at) noexcept {
        const std::uint16_t block = block_of(at);
        // Records come block after block: the last block's piece and entry
        // serve most of them.
        if (block != last_block_) find_block(block);
        std::int32_t* const entry = last_entry_;
        if (entry == nullptr) return;
        std::int32_t slot = *entry;
        if (slot == outside_range || slot == deferred) return;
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
        // Inside the piece the first invalid pair ends the record's data.
        if (first_pass_) {
            add_running(block, *entry, text, pair, low - piece_low, low, high);
            return;
        }
        if (data_pair(text, pair) == invalid_pair) return;
        if (slot == no_data_yet) {
            slot = take_image(block, *entry);
            if (slot < 0) return;
        }
        const auto index_of_slot = static_cast<std::size_t>(slot);
        std::uint8_t* image = images_[index_of_slot];
        SlotUse& use = slots_[index_of_slot];
        use.low = std::min(use.low, low);
        use.high = std::max(use.high, high);
        std::uint8_t* out = image + low;
        for_each_pair(text, pair, high - low + 1,
                      [out](std::size_t n, std::uint8_t complement) { out[n] = complement; });
    }

    // The piece and the entry of a block that the last record did not
    // touch. Only the first pass gives blocks entries; after it a block
    // without one has nothing left to be read for.
    void find_block(std::uint16_t block) noexcept {
        last_block_ = block;
        last_entry_ = nullptr;
        const std::optional<PieceBounds> piece = pieces_.piece_in(block);
        if (!piece) return;
        last_piece_ = *piece;
        last_entry_ = first_pass_ ? slot_of_block_.find_or_make(block, no_data_yet)
                                  : slot_of_block_.find(block);
        if (last_entry_ == nullptr && first_pass_) out_of_memory_ = true;
    }

    // Forgets the last block, whose entry the next pass may not have.
    void forget_last_block() noexcept {
        last_block_ = no_block;
        last_entry_ = nullptr;
    }

    // First pass: sums the pairs of a run that starts above what its piece
    // holds so far; any other run that stores a byte defers the block to an
    // image pass. A run that stores nothing leaves the block as it is.
    void add_running(std::uint16_t block, std::int32_t& entry, const Piece& text, std::size_t pair,
                     std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept {
        const std::uint32_t count = high - low + 1;
        if (entry >= 0) {
            RunningSum& running = running_[static_cast<std::size_t>(entry)];
            if (low >= running.next_offset) {
                // The usual run: straight into the block's lanes.
                const std::uint32_t stored = add_pairs(text, pair, count, running.lanes, from_piece_start);
                if (stored != 0) running.next_offset = low + stored;
                return;
            }
        }
        // The block's first data, or a run below what it holds: whether it
        // stores anything decides.
        std::uint32_t lanes[4] = {0, 0, 0, 0};
        const std::uint32_t stored = add_pairs(text, pair, count, lanes, from_piece_start);
        if (stored == 0) return;
        if (entry >= 0 || !running_.push_back(RunningSum{block, {lanes[0], lanes[1], lanes[2], lanes[3]},
                                                         low + stored})) {
            // An overlap, or no memory for its sum: the block waits for an image pass.
            entry = deferred;
            any_deferred_ = true;
            return;
        }
        entry = static_cast<std::int32_t>(running_.size() - 1);
    }

    // Adds the complement of each of up to count data pairs from pair
    // `first` to lanes[(first_lane + n) % 4], n its place from `first`, up
    // to the first invalid one, as for_each_pair reads them; returns how
    // many were valid.
    std::uint32_t add_pairs(const Piece& line, std::size_t first, std::size_t count,
                            std::uint32_t lanes[4], std::uint32_t first_lane) const noexcept {
        const std::size_t position = data_position + 2 * first;
        const std::size_t whole = position < line.length ? (line.length - position) / 2 : 0;
        // A run lies in one record: at most 255 pairs.
        const auto readable = static_cast<std::uint32_t>(whole < count ? whole : count);
        return add_complements_to_lanes(reinterpret_cast<const unsigned char*>(line.text) + position,
                                        readable, lanes, first_lane, sse2_);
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

    // An image for a block that receives its first byte, or `deferred` when
    // this pass has no room (or no memory) left for one.
    std::int32_t take_image(std::uint16_t block, std::int32_t& entry) noexcept {
        if (images_in_use_ == image_limit_ || !grow_to(images_in_use_ + 1)) {
            entry = deferred;
            any_deferred_ = true;
            return deferred;
        }
        const std::size_t slot = images_in_use_++;
        slots_[slot] = SlotUse{block, block_count, 0};
        entry = static_cast<std::int32_t>(slot);
        return static_cast<std::int32_t>(slot);
    }

    // Images are kept from pass to pass; a failed allocation lowers the
    // limit to what could be had.
    bool grow_to(std::size_t count) noexcept {
        if (images_.size() >= count) return true;
        // Zeroed by the allocator, which often gets fresh zero pages for it.
        auto* image = static_cast<std::uint8_t*>(std::calloc(image_bytes, 1));
        if (image == nullptr || !slots_.push_back(SlotUse{0, block_count, 0}) ||
            !images_.push_back(image)) {
            std::free(image);
            image_limit_ = images_.size();
            return false;
        }
        return true;
    }

    // Adds the piece's bytes and its words (counted from its first address,
    // the last one padded with 0xFF past the piece) to the sums. The image
    // holds complements: a byte is 0xFF - e and a word 0xFFFFFFFF - e, so
    // the sums over the whole piece follow from the sums of e over the part
    // that stores reached. A word sum is the four byte lanes' sums shifted
    // into place, so one run over the bytes serves both.
    static void add_piece(const std::uint8_t* image, PieceBounds bounds, const SlotUse& use,
                          RangeSums& sums) noexcept {
        // Whole words of the piece around the offsets reached.
        const std::uint32_t first_word = (use.low - bounds.low) / 4;
        const std::uint32_t last_word = (use.high - bounds.low) / 4;
        const std::uint32_t from = bounds.low + 4 * first_word;
        const std::uint32_t to = std::min<std::uint32_t>(bounds.low + 4 * (last_word + 1), block_count);
        std::uint32_t lanes[4] = {0, 0, 0, 0};
        add_lanes(image + from, to - from, lanes);
        add_complements(bounds, lanes, sums);
    }

    // Adds a piece to the sums from the lane sums of its complements.
    static void add_complements(PieceBounds bounds, const std::uint32_t lanes[4], RangeSums& sums) noexcept {
        const std::uint32_t length = std::uint32_t{bounds.high} - bounds.low + 1;
        const std::uint32_t words = (length + 3) / 4;
        sums.byte_sum += 0xFFu * length - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
        sums.word_sum += 0xFFFFFFFFu * words -
                         ((lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3]);
    }

    // Sums of the bytes at offsets 0, 1, 2 and 3 modulo 4 of `bytes`, a
    // machine word at a time in 16-bit fields.
    static void add_lanes(const std::uint8_t* bytes, std::size_t length, std::uint32_t lanes[4]) noexcept {
        using Word = std::uintptr_t;  // 4 or 8 bytes: whole words of the piece
        constexpr Word field_mask = ~Word{0} / 0xFFFF * 0x00FF;  // 0x00FF in each 16-bit field
        constexpr std::size_t words_per_flush = 256;              // 256 * 255 fits a field
        std::size_t at = 0;
        while (length - at >= sizeof(Word)) {
            Word even = 0, odd = 0;  // bytes 0, 2, ... and 1, 3, ... of each machine word
            for (std::size_t n = 0; n < words_per_flush && length - at >= sizeof(Word);
                 ++n, at += sizeof(Word)) {
                const Word value = load_little_endian(bytes + at);
                even += value & field_mask;
                odd += (value >> 8) & field_mask;
            }
            // Field f of `even` holds byte 2f: lane 0 for even f, lane 2 for odd f.
            for (std::size_t field = 0; field < sizeof(Word) / 2; ++field) {
                const auto even_field = static_cast<std::uint32_t>((even >> (16 * field)) & 0xFFFF);
                const auto odd_field = static_cast<std::uint32_t>((odd >> (16 * field)) & 0xFFFF);
                lanes[field % 2 == 0 ? 0 : 2] += even_field;
                lanes[field % 2 == 0 ? 1 : 3] += odd_field;
            }
        }
        for (; at < length; ++at) lanes[at % 4] += bytes[at];
    }

    // A machine word with the first byte lowest (a plain load on x86).
    static std::uintptr_t load_little_endian(const std::uint8_t* bytes) noexcept {
        std::uintptr_t value;
        std::memcpy(&value, bytes, sizeof value);
        if (!host_is_little_endian()) {
            value = 0;
            for (std::size_t k = sizeof value; k-- > 0;) value = value << 8 | bytes[k];
        }
        return value;
    }

    static bool host_is_little_endian() noexcept {
        const std::uint16_t probe = 1;
        std::uint8_t first_byte;
        std::memcpy(&first_byte, &probe, 1);
        return first_byte == 1;
    }

    RangePieces pieces_;
    std::size_t image_limit_;                 // images one pass may keep
    SparseBlockTable slot_of_block_;           // per block: image slot or one of the marks above
    bool out_of_memory_ = false;              // a block with data found no room for its entry
    heap::Vector<std::uint8_t*> images_;        // block images (owned), reused each pass
    heap::Vector<SlotUse> slots_;                // what each image in use holds
    std::size_t images_in_use_ = 0;             // slots taken in this pass
    bool any_deferred_ = false;                 // a block with data waits for another pass
    bool first_pass_ = true;                    // sums run as records come; no images yet
    bool sse2_;                                 // pairs are decoded on the SSE2 path (fast_paths.h)
    static constexpr std::uint32_t no_block = 0x10000;
    std::uint32_t last_block_ = no_block;       // the block the last run fell in, if any
    std::int32_t* last_entry_ = nullptr;        // its entry (pages never move), or null
    PieceBounds last_piece_{0, 0};              // its piece, when it has an entry
    heap::Vector<RunningSum> running_;          // first pass: the sums of each block with data
};

}  // namespace

RangeSums range_sums(const char* file_name, std::uint32_t first, std::uint32_t last,
                     std::size_t blocks_per_pass) noexcept {
    RangeSums sums{0, 0, 0};
    if (file_name == nullptr || file_name[0] == '\0') return sums;
    BlockStore store(RangePieces(first, last), blocks_per_pass);
    for (;;) {
        File file = File::for_reading(file_name);
        if (!file.is_open()) return {0, 0, sums.passes};
        ++sums.passes;
        LineSource lines(file, system_line_ends(), LineSource::no_limit, block_size_for(file));
        if (lines.out_of_memory()) return {0, 0, sums.passes};
        AddressState state;
        // A read error makes every piece's reading fail: nothing counts.
        if (!walk_records(lines, state, store)) return {0, 0, sums.passes};
        // Without the bookkeeping of every block with data no sum is known.
        if (store.out_of_memory()) return {0, 0, sums.passes};
        if (!store.finish_pass(sums)) return sums;
        if (store.stalled()) return {0, 0, sums.passes};
    }
}

}  // namespace tarvek::hexfile
