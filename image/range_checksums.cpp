#include "image/range_checksums.h"

#include <algorithm>

namespace tarvek::image {

namespace {

constexpr std::uint64_t block_mask = 0xFFFF;

// The sums of one piece, gathered from the parts of segments that lie in
// it: per lane (the offset from the piece's start modulo 4, lane 0 the most
// significant byte of a word), the sum of the defined bytes and how many
// there are. Everything wraps modulo 2^32, as the library's sums do.
class PieceSums {
public:
    void begin(std::uint64_t first, std::uint64_t last) noexcept {
        first_ = first;
        length_ = last - first + 1;
        for (int lane = 0; lane < 4; ++lane) lane_bytes_[lane] = lane_defined_[lane] = 0;
        open_ = true;
    }

    // The count bytes at address onward, all of them in the piece.
    void add(const std::uint8_t* bytes, std::uint64_t address, std::uint64_t count) noexcept {
        std::uint64_t lane = (address - first_) & 3;
        // Byte j lies in lane (lane + j) % 4: each lane holds count / 4 of
        // them, and the first count % 4 lanes from `lane` on one more.
        for (std::uint64_t step = 0; step < 4; ++step)
            lane_defined_[(lane + step) & 3] += static_cast<std::uint32_t>(count / 4 + (step < count % 4 ? 1 : 0));
        // Up to the first byte of lane 0, then a word a step; long runs 16
        // bytes a step, into sixteen sums a loop can keep in registers.
        std::uint64_t index = 0;
        for (; index < count && lane != 0; ++index, lane = (lane + 1) & 3) lane_bytes_[lane] += bytes[index];
        if (count - index >= 64) {
            std::uint32_t wide[16] = {};
            for (; index + 16 <= count; index += 16)
                for (int at = 0; at < 16; ++at) wide[at] += bytes[index + at];
            for (int at = 0; at < 16; ++at) lane_bytes_[at & 3] += wide[at];
        }
        for (; index + 4 <= count; index += 4)
            for (int at = 0; at < 4; ++at) lane_bytes_[at] += bytes[index + at];
        for (; index < count; ++index, lane = (lane + 1) & 3) lane_bytes_[lane] += bytes[index];
    }

    // Adds the piece to the sums, if it counts, and closes it.
    void end_into(RangeChecksums& sums) noexcept {
        if (!open_) return;
        open_ = false;
        const std::uint32_t defined = lane_defined_[0] + lane_defined_[1] + lane_defined_[2] + lane_defined_[3];
        if (defined == 0) return;
        const auto length = static_cast<std::uint32_t>(length_);
        sums.byte_sum += lane_bytes_[0] + lane_bytes_[1] + lane_bytes_[2] + lane_bytes_[3] + 0xFFu * (length - defined);
        // Every word of 0xFF bytes, then each defined byte's difference from
        // 0xFF at its place in the word.
        std::uint32_t words = (length + 3) / 4 * 0xFFFFFFFFu;
        for (int lane = 0; lane < 4; ++lane)
            words += (lane_bytes_[lane] - 0xFFu * lane_defined_[lane]) << (8 * (3 - lane));
        sums.word_sum += words;
    }

private:
    std::uint64_t first_ = 0;
    std::uint64_t length_ = 0;
    std::uint32_t lane_bytes_[4] = {};
    std::uint32_t lane_defined_[4] = {};
    bool open_ = false;
};

// The pieces of low..high, which the range walks upward without wrapping.
void add_interval(const Image& image, std::uint64_t low, std::uint64_t high, RangeChecksums& sums) noexcept {
    PieceSums piece;
    std::uint64_t block = ~std::uint64_t{0};
    for (std::size_t index = image.first_reaching(static_cast<std::uint32_t>(low)); index < image.segment_count();
         ++index) {
        const Segment& segment = image.segment(index);
        if (segment.first > high) break;
        std::uint64_t from = std::max<std::uint64_t>(segment.first, low);
        const std::uint64_t to = std::min<std::uint64_t>(segment.last, high);
        while (from <= to) {
            if (from >> 16 != block) {
                piece.end_into(sums);
                block = from >> 16;
                piece.begin(std::max(low, block << 16), std::min(high, block << 16 | block_mask));
            }
            const std::uint64_t part_last = std::min(to, block << 16 | block_mask);
            piece.add(image.bytes(segment) + (from - segment.first), from, part_last - from + 1);
            from = part_last + 1;
        }
    }
    piece.end_into(sums);
}

}  // namespace

RangeChecksums range_checksums(const Image& image, std::uint32_t first, std::uint32_t last) noexcept {
    RangeChecksums sums{0, 0};
    if (last >= first) {
        add_interval(image, first, last, sums);
    } else if ((first >> 16) != (last >> 16)) {
        add_interval(image, first, 0xFFFFFFFF, sums);
        add_interval(image, 0, last, sums);
    }
    return sums;
}

}  // namespace tarvek::image
