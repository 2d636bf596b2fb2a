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
        std::size_t pair = index + (low - run_low);
        // Inside the piece the first invalid pair ends the record's data.
        int value = data_pair(line, pair);
        if (value == invalid_pair) return;
        if (slot == no_image_yet) {
            slot = take_image(block);
            if (slot < 0) return;
        }
        std::uint8_t* image = images_[static_cast<std::size_t>(slot)].get();
        for (std::uint32_t offset = low;;) {
            image[offset] = static_cast<std::uint8_t>(value);
            if (offset == high) break;
            ++offset;
            value = data_pair(line, ++pair);
            if (value == invalid_pair) break;
        }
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

    static void add_piece(const std::uint8_t* image, PieceBounds bounds, RangeSums& sums) {
        std::uint32_t byte_sum = 0;
        for (std::uint32_t offset = bounds.low; offset <= bounds.high; ++offset)
            byte_sum += image[offset];
        std::uint32_t word_sum = 0;
        for (std::uint32_t offset = bounds.low; offset <= bounds.high; offset += 4) {
            word_sum += (std::uint32_t{image[offset]} << 24) |
                        (std::uint32_t{image[offset + 1]} << 16) |
                        (std::uint32_t{image[offset + 2]} << 8) | image[offset + 3];
        }
        sums.byte_sum += byte_sum;
        sums.word_sum += word_sum;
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
