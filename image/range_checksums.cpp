#include "image/range_checksums.h"

#include <algorithm>

namespace tarvek::image {

namespace {

constexpr std::uint64_t block_mask = 0xFFFF;

// Four sums, one a lane (the offset from the piece's start modulo 4, lane
// 0 the most significant byte of a word), in plain fields: kept in an array
// indexed by lane they went through memory, and a wide load of narrow
// stores stalled.
struct Lanes {
    std::uint32_t l0 = 0, l1 = 0, l2 = 0, l3 = 0;

    // Sums by place (byte j of a run in place j % 4) into lanes, for a run
    // whose byte 0 lies in `lane`.
    void add(std::uint64_t lane, std::uint32_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) noexcept {
        switch (lane) {
            case 0: l0 += p0; l1 += p1; l2 += p2; l3 += p3; break;
            case 1: l1 += p0; l2 += p1; l3 += p2; l0 += p3; break;
            case 2: l2 += p0; l3 += p1; l0 += p2; l1 += p3; break;
            default: l3 += p0; l0 += p1; l1 += p2; l2 += p3; break;
        }
    }
    std::uint32_t total() const noexcept { return l0 + l1 + l2 + l3; }
};

// The sums of one piece, gathered from the parts of segments that lie in
// it: per lane the sum of the defined bytes and how many there are.
// Everything wraps modulo 2^32, as the library's sums do.
class PieceSums {
public:
    void begin(std::uint64_t first, std::uint64_t last) noexcept {
        first_ = first;
        length_ = last - first + 1;
        bytes_ = Lanes{};
        defined_ = Lanes{};
        open_ = true;
    }

    // The count bytes at address onward, all of them in the piece.
    void add(const std::uint8_t* bytes, std::uint64_t address, std::uint64_t count) noexcept {
        std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        std::uint64_t index = 0;
        if (count >= 64) {
            // 16 bytes a step, into sixteen sums a loop can keep in registers.
            std::uint32_t wide[16] = {};
            for (; index + 16 <= count; index += 16)
                for (int at = 0; at < 16; ++at) wide[at] += bytes[index + at];
            for (int at = 0; at < 16; at += 4) {
                s0 += wide[at];
                s1 += wide[at + 1];
                s2 += wide[at + 2];
                s3 += wide[at + 3];
            }
        }
        for (; index + 4 <= count; index += 4) {
            s0 += bytes[index];
            s1 += bytes[index + 1];
            s2 += bytes[index + 2];
            s3 += bytes[index + 3];
        }
        const std::uint64_t rest = count - index;
        if (rest > 0) s0 += bytes[index];
        if (rest > 1) s1 += bytes[index + 1];
        if (rest > 2) s2 += bytes[index + 2];
        const std::uint64_t lane = (address - first_) & 3;
        bytes_.add(lane, s0, s1, s2, s3);
        const auto whole = static_cast<std::uint32_t>(count / 4);
        defined_.add(lane, whole + (rest > 0 ? 1 : 0), whole + (rest > 1 ? 1 : 0), whole + (rest > 2 ? 1 : 0), whole);
    }

    // Adds the piece to the sums, if it counts, and closes it.
    void end_into(RangeChecksums& sums) noexcept {
        if (!open_) return;
        open_ = false;
        const std::uint32_t defined = defined_.total();
        if (defined == 0) return;
        const auto length = static_cast<std::uint32_t>(length_);
        sums.byte_sum += bytes_.total() + 0xFFu * (length - defined);
        // Every word of 0xFF bytes, then each defined byte's difference from
        // 0xFF at its place in the word.
        sums.word_sum += (length + 3) / 4 * 0xFFFFFFFFu + ((bytes_.l0 - 0xFFu * defined_.l0) << 24) +
                         ((bytes_.l1 - 0xFFu * defined_.l1) << 16) + ((bytes_.l2 - 0xFFu * defined_.l2) << 8) +
                         (bytes_.l3 - 0xFFu * defined_.l3);
    }

private:
    std::uint64_t first_ = 0;
    std::uint64_t length_ = 0;
    Lanes bytes_;
    Lanes defined_;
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
