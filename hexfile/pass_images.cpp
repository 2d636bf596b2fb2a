#include "hexfile/pass_images.h"

#include <cstdlib>
#include <cstring>

#include "hexfile/lane_sums.h"

namespace tarvek::hexfile {

bool PassImages::have_memory(ChecksumBooks& books, std::size_t wanted) noexcept {
    wanted = std::max<std::size_t>(wanted, block_count);
    if (books.image_size >= wanted) return true;
    auto* larger = static_cast<std::uint8_t*>(std::calloc(wanted, 1));
    if (larger == nullptr) return books.image != nullptr;
    std::free(books.image);
    books.image = larger;
    books.image_size = wanted;
    return true;
}

// The sums of an image's complements per lane (offset from the piece's
// start modulo 4): stores stay inside the piece, and every other byte of
// the image is zero. Inline: a call for every image of a pass cost the
// rewritten file of checksum_bench (time-sparse, under callgrind) 1.6 %
// more instructions.
[[gnu::always_inline]] inline
void PassImages::image_lanes(const ChecksumBooks& books, const SlotUse& use, PieceBounds bounds,
                             std::uint32_t lanes[4]) noexcept {
    // By offset modulo 4 first.
    std::uint32_t by_offset[4] = {0, 0, 0, 0};
    const Parts parts = parts_of(books, use);
    const std::uint8_t* const image = books.image + use.at;
    if (use.holds == SlotUse::Holds::take_back) {
        // A few bytes, from any offset.
        for (std::uint32_t offset = parts.first[0]; offset <= parts.last[0]; ++offset)
            by_offset[offset & 3] += image[offset - parts.first[0]];
    } else {
        // Parts begin at offsets divisible by 16 and are whole lines.
        add_bytes_to_lanes(image, static_cast<std::uint32_t>(bytes_of(parts)), by_offset, books.sse2);
    }
    for (std::uint32_t lane = 0; lane < 4; ++lane) lanes[lane] = by_offset[(bounds.low + lane) & 3];
}

void PassImages::add_up(ChecksumBooks& books, RangePieces pieces, RangeSums& sums) noexcept {
    // With every image whole lines (no take-back in the pass) and every
    // piece starting at an offset divisible by 4, each byte of image memory
    // lies in the lane of its place there: the lanes of all images are
    // summed at once, and each block adds what its length gives. (Image
    // memory that no store reached is zero and adds nothing.)
    const bool all_at_once = take_backs_ == 0 && pieces.start_at_words();
    if (all_at_once && books.image_used > 0) {
        std::uint32_t lanes[4] = {0, 0, 0, 0};
        add_bytes_to_lanes(books.image, static_cast<std::uint32_t>(books.image_used), lanes, books.sse2);
        sums.byte_sum -= byte_sum_of(lanes);
        sums.word_sum -= word_sum_of(lanes);
    }
    for (std::size_t index = 0; index < in_use_; ++index) {
        const SlotUse& use = books.slots[index];
        // A block taken for its runs that received nothing (the file
        // changed) counts nothing.
        if (use.stored) {
            PieceBounds bounds{0, 0};
            (void)pieces.piece_in(use.block, bounds);  // it has one: it took stores
            std::uint32_t lanes[4] = {0, 0, 0, 0};
            if (!all_at_once) image_lanes(books, use, bounds, lanes);
            if (use.holds == SlotUse::Holds::take_back) {
                // The first pass subtracted these complements from the
                // piece's sums with the rest: they go back.
                sums.byte_sum += byte_sum_of(lanes);
                sums.word_sum += word_sum_of(lanes);
            } else {
                add_complements(bounds, lanes, sums);
            }
        }
        *books.marks.find(use.block) = BlockMark::outside_range();
    }
    take_backs_ = 0;
    if (books.image_used > 0) std::memset(books.image, 0, books.image_used);
    books.image_used = 0;
    in_use_ = 0;
}

}  // namespace tarvek::hexfile
