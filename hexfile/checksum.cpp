#include "hexfile/checksum.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/range_pieces.h"
#include "hexfile/record_walk.h"

namespace tarvek::hexfile {

namespace {

// What a block's entry in the slot table says, besides an image slot >= 0.
constexpr std::int32_t outside_range = -1;  // no piece here, or summed in an earlier pass
constexpr std::int32_t no_image_yet = -2;   // a piece that has received no data this pass
constexpr std::int32_t deferred = -3;       // a piece with data, left for a later pass

// The image of one block, 0xFF where nothing was stored, with three more
// 0xFF bytes so that a word starting near the block's end reads its padding.
constexpr std::size_t image_bytes = block_count + 3;

// Receives the data records of one pass: stores every byte that reading the
// file over its piece would store, in the image of the piece's block.
class BlockStore {
public:
    BlockStore(RangePieces pieces, std::size_t blocks_per_pass)
        : pieces_(pieces), image_limit_(std::max<std::size_t>(blocks_per_pass, 1)) {
        slot_of_block_.resize(block_count);
        for (std::uint32_t block = 0; block < block_count; ++block)
            slot_of_block_[block] =
                pieces_.piece_in(static_cast<std::uint16_t>(block)) ? no_image_yet : outside_range;
    }

    // A record spans at most two blocks (255 bytes); each byte is decided
    // against its own block's piece, independently of the other block.
    void operator()(const Piece& line, const RecordHeader& header, std::uint32_t address) {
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
    bool finish_pass(RangeSums& sums) {
        for (std::size_t slot = 0; slot < images_in_use_; ++slot) {
            const std::uint16_t block = block_of_slot_[slot];
            const PieceBounds bounds = *pieces_.piece_in(block);
            add_piece(images_[slot].get(), bounds, sums);
            slot_of_block_[block] = outside_range;
        }
        images_in_use_ = 0;
        if (!any_deferred_) return false;
        any_deferred_ = false;
        for (auto& entry : slot_of_block_)
            if (entry == deferred) entry = no_image_yet;
        return true;
    }

    // Whether the last pass could keep at least one image: without any,
    // further passes would not get on.
    bool stalled() const noexcept { return image_limit_ == 0; }

private:
    // Bytes index .. index + run - 1 of the record, all in the block of `at`.
    void store_run(const Piece& line, std::uint32_t index, std::uint32_t run, std::uint32_t at) {
        const std::uint16_t block = block_of(at);
        std::int32_t slot = slot_of_block_[block];
        if (slot == outside_range || slot == deferred) return;
        const PieceBounds bounds = *pieces_.piece_in(block);
        const std::uint32_t run_low = at & 0xFFFF;
        const std::uint32_t run_high = run_low + run - 1;
        const std::uint32_t low = std::max<std::uint32_t>(run_low, bounds.low);
        const std::uint32_t high = std::min<std::uint32_t>(run_high, bounds.high);
        if (low > high) return;
        const std::size_t pair = index + (low - run_low);
        // Pairs before this one are not read here: a zero byte among them
        // ends the line as it does for the image reader jumping over them.
        const Piece text = pair == 0 ? line : Piece{line.text, text_length(line)};
        // Inside the piece the first invalid pair ends the record's data.
        if (data_pair(text, pair) == invalid_pair) return;
        if (slot == no_image_yet) {
            slot = take_image(block);
            if (slot < 0) return;
        }
        std::uint8_t* image = images_[static_cast<std::size_t>(slot)].get();
        decode_pairs(text, pair, high - low + 1, image + low);
    }

    // Decodes up to count data pairs from pair `first` into out, stopping at
    // the first invalid one (or the line's end).
    static void decode_pairs(const Piece& line, std::size_t first, std::size_t count,
                                    std::uint8_t* out) noexcept {
        const std::size_t position = data_position + 2 * first;
        // Pairs that lie wholly inside the piece need no check of its end.
        const std::size_t whole = position < line.length ? (line.length - position) / 2 : 0;
        const std::size_t checked_from = whole < count ? whole : count;
        const auto* text = reinterpret_cast<const unsigned char*>(line.text) + position;
        for (std::size_t n = 0; n < checked_from; ++n) {
            const std::uint8_t high = digit_table[text[2 * n]];
            const std::uint8_t low = digit_table[text[2 * n + 1]];
            // Digits are 0..15; not_a_digit has the upper bits set.
            if ((high | low) & 0xF0) return;
            out[n] = static_cast<std::uint8_t>(high << 4 | low);
        }
        // A pair cut by the line's end is invalid, as is one past it.
    }

    // An image for a block that receives its first byte, or `deferred` when
    // this pass has no room (or no memory) left for one.
    std::int32_t take_image(std::uint16_t block) {
        if (images_in_use_ == image_limit_ || !grow_to(images_in_use_ + 1)) {
            slot_of_block_[block] = deferred;
            any_deferred_ = true;
            return deferred;
        }
        const std::size_t slot = images_in_use_++;
        std::memset(images_[slot].get(), 0xFF, image_bytes);
        block_of_slot_[slot] = block;
        slot_of_block_[block] = static_cast<std::int32_t>(slot);
        return static_cast<std::int32_t>(slot);
    }

    // Images are kept from pass to pass; a failed allocation lowers the
    // limit to what could be had.
    bool grow_to(std::size_t count) {
        if (images_.size() >= count) return true;
        std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[image_bytes]);
        if (!image) {
            image_limit_ = images_.size();
            return false;
        }
        images_.push_back(std::move(image));
        block_of_slot_.push_back(0);
        return true;
    }

    // Adds the piece's bytes and its words (counted from its first address,
    // the last one padded with the image's 0xFF past the piece) to the sums.
    // A word sum is the four byte lanes' sums shifted into place, so one run
    // over the bytes serves both.
    static void add_piece(const std::uint8_t* image, PieceBounds bounds, RangeSums& sums) {
        const std::size_t length = std::size_t{bounds.high} - bounds.low + 1;
        const std::size_t padded = (length + 3) & ~std::size_t{3};
        std::uint32_t lanes[4] = {0, 0, 0, 0};
        add_lanes(image + bounds.low, padded, lanes);
        const auto padding = static_cast<std::uint32_t>(padded - length);
        sums.byte_sum += lanes[0] + lanes[1] + lanes[2] + lanes[3] - 0xFFu * padding;
        sums.word_sum += (lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3];
    }

    // Sums of the bytes at offsets 0, 1, 2 and 3 modulo 4 of `bytes`
    // (a multiple of 4 long), eight bytes at a time in 16-bit fields.
    static void add_lanes(const std::uint8_t* bytes, std::size_t length, std::uint32_t lanes[4]) {
        constexpr std::uint64_t field_mask = 0x00FF00FF00FF00FFull;
        constexpr std::size_t chunks_per_flush = 256;  // 256 * 255 fits a 16-bit field
        std::size_t at = 0;
        while (length - at >= 8) {
            std::uint64_t even = 0, odd = 0;  // bytes 0, 2, 4, 6 and 1, 3, 5, 7 of each chunk
            for (std::size_t chunk = 0; chunk < chunks_per_flush && length - at >= 8;
                 ++chunk, at += 8) {
                const std::uint64_t value = load_little_endian(bytes + at);
                even += value & field_mask;
                odd += (value >> 8) & field_mask;
            }
            lanes[0] += static_cast<std::uint32_t>((even & 0xFFFF) + ((even >> 32) & 0xFFFF));
            lanes[2] += static_cast<std::uint32_t>(((even >> 16) & 0xFFFF) + (even >> 48));
            lanes[1] += static_cast<std::uint32_t>((odd & 0xFFFF) + ((odd >> 32) & 0xFFFF));
            lanes[3] += static_cast<std::uint32_t>(((odd >> 16) & 0xFFFF) + (odd >> 48));
        }
        for (; at < length; ++at) lanes[at % 4] += bytes[at];
    }

    // Eight bytes with the first one lowest (a plain load on x86).
    static std::uint64_t load_little_endian(const std::uint8_t* bytes) noexcept {
        std::uint64_t value;
        std::memcpy(&value, bytes, sizeof value);
        if (!host_is_little_endian()) {
            value = 0;
            for (int k = 7; k >= 0; --k) value = value << 8 | bytes[k];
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
    std::vector<std::int32_t> slot_of_block_;  // per block: image slot or one of the marks above
    std::vector<std::unique_ptr<std::uint8_t[]>> images_;  // block images, reused each pass
    std::vector<std::uint16_t> block_of_slot_;  // the block each image in use holds
    std::size_t images_in_use_ = 0;             // slots taken in this pass
    bool any_deferred_ = false;                 // a block with data waits for another pass
};

}  // namespace

RangeSums range_sums(const char* file_name, std::uint32_t first, std::uint32_t last,
                     std::size_t blocks_per_pass) noexcept {
    RangeSums sums{0, 0, 0};
    if (file_name == nullptr || file_name[0] == '\0') return sums;
    try {
        BlockStore store(RangePieces(first, last), blocks_per_pass);
        for (;;) {
            File file = File::for_reading(file_name);
            if (!file.is_open()) return {0, 0, sums.passes};
            ++sums.passes;
            LineSource lines(file, system_line_ends());
            AddressState state;
            // A read error makes every piece's reading fail: nothing counts.
            if (!walk_records(lines, state, store)) return {0, 0, sums.passes};
            if (!store.finish_pass(sums)) return sums;
            if (store.stalled()) return {0, 0, sums.passes};
        }
    } catch (...) {
        // Without the line buffer or the bookkeeping no piece can be read.
        return {0, 0, sums.passes};
    }
}

}  // namespace tarvek::hexfile
