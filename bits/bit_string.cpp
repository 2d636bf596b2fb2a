// The bit operations work on 64-bit words of the bit string: each output
// word is a funnel shift of two input words, masked to the bits the result
// sets, and the walk runs away from where the bits come from so that every
// input bit is read before its byte is overwritten.
#include "bits/bit_string.h"

#include <algorithm>
#include <cstring>

#include "bits/words.h"

namespace tarvek::bits {

namespace {

using Word = std::uint64_t;
constexpr std::uint64_t word_bytes = 8;
constexpr std::uint64_t word_bits = 64;
constexpr Word all_ones = ~Word{0};

// Bit 0 of a bit string is the most significant bit of byte 0, so a word read
// from it in big-endian order keeps the bits in string order.
Word load_big_endian(const std::uint8_t* bytes) noexcept {
    Word word;
    std::memcpy(&word, bytes, word_bytes);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = swap_bytes64(word);
#endif
    return word;
}

void store_big_endian(std::uint8_t* bytes, Word word) noexcept {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = swap_bytes64(word);
#endif
    std::memcpy(bytes, &word, word_bytes);
}

// The first `size` bytes of a buffer as a string of 8 * size bits. Bits
// outside it read as 0 and are never touched in memory.
struct BitStream {
    std::uint8_t* bytes;  // the caller's buffer
    std::uint64_t size;   // bytes that the operation rewrites (L)

    Word byte_or_zero(std::int64_t index) const noexcept {
        return index >= 0 && static_cast<std::uint64_t>(index) < size ? bytes[index] : 0;
    }

    // Bytes first to first + 7, byte first the most significant.
    Word word_at_byte(std::int64_t first) const noexcept {
        if (first >= 0 && static_cast<std::uint64_t>(first) + word_bytes <= size)
            return load_big_endian(bytes + first);
        Word word = 0;
        for (std::int64_t index = first; index < first + static_cast<std::int64_t>(word_bytes); ++index)
            word = (word << 8) | byte_or_zero(index);
        return word;
    }

    // Bits position to position + 63, bit position the most significant.
    Word word_at_bit(std::int64_t position) const noexcept {
        if (position < 0) {
            if (position <= -static_cast<std::int64_t>(word_bits)) return 0;
            return word_at_bit(0) >> -position;
        }
        const std::int64_t first = position / 8;
        const unsigned offset = static_cast<unsigned>(position % 8);
        const Word high = word_at_byte(first);
        if (offset == 0) return high;
        return (high << offset) | (byte_or_zero(first + static_cast<std::int64_t>(word_bytes)) >> (8 - offset));
    }

    // Writes the word over bytes first to first + 7, stopping at the end.
    void store_at_byte(std::uint64_t first, Word word) const noexcept {
        if (first + word_bytes <= size) {
            store_big_endian(bytes + first, word);
            return;
        }
        for (std::uint64_t index = first; index < size; ++index)
            bytes[index] = static_cast<std::uint8_t>(word >> (56 - 8 * (index - first)));
    }
};

// The bits of the word that starts at bit word_start whose numbers lie in
// [from, to).
Word mask_within(std::uint64_t word_start, std::uint64_t from, std::uint64_t to) noexcept {
    const std::uint64_t head = from > word_start ? std::min(from - word_start, word_bits) : 0;
    const std::uint64_t tail = to > word_start ? std::min(to - word_start, word_bits) : 0;
    if (head >= tail) return 0;
    const Word from_head = all_ones >> head;
    const Word before_tail = tail == word_bits ? all_ones : ~(all_ones >> tail);
    return from_head & before_tail;
}

// Rewrites the whole stream: bit j becomes input bit j + source_offset for
// first_set <= j < end_set, and 0 elsewhere. Output word i reads input
// bytes no later than its own last byte when the bits come from lower
// numbers, and none before its first byte when they come from higher ones;
// so walking down, or up, never reads a byte already written.
void rewrite(const BitStream& stream, std::int64_t source_offset, std::uint64_t first_set,
             std::uint64_t end_set) noexcept {
    const std::uint64_t words = (stream.size + word_bytes - 1) / word_bytes;
    const auto rewrite_word = [&](std::uint64_t index) {
        const std::uint64_t first_byte = index * word_bytes;
        const std::uint64_t first_bit = first_byte * 8;
        const Word input = stream.word_at_bit(static_cast<std::int64_t>(first_bit) + source_offset);
        stream.store_at_byte(first_byte, input & mask_within(first_bit, first_set, end_set));
    };
    if (source_offset < 0) {
        for (std::uint64_t index = words; index-- > 0;) rewrite_word(index);
    } else {
        for (std::uint64_t index = 0; index < words; ++index) rewrite_word(index);
    }
}

// Reverses the order of all bits of the stream: word pairs from both ends,
// then the bytes left in the middle.
void reverse_all_bits(const BitStream& stream) noexcept {
    std::uint8_t* const bytes = stream.bytes;
    std::uint64_t front = 0;
    std::uint64_t back = stream.size;  // bytes front to back - 1 are not done yet
    while (back - front >= 2 * word_bytes) {
        const Word head = load_big_endian(bytes + front);
        const Word tail = load_big_endian(bytes + back - word_bytes);
        store_big_endian(bytes + front, reverse64(tail));
        store_big_endian(bytes + back - word_bytes, reverse64(head));
        front += word_bytes;
        back -= word_bytes;
    }
    while (back - front >= 2) {
        const std::uint8_t head = bytes[front];
        bytes[front++] = reverse8(bytes[back - 1]);
        bytes[--back] = reverse8(head);
    }
    if (back - front == 1) bytes[front] = reverse8(bytes[front]);
}

std::uint64_t bits_of(const BitStream& stream) noexcept { return stream.size * 8; }

}  // namespace

// A sum that wraps leaves a region shorter than distance + bit_count; the
// input bits are still moved by the exact distance, and those that would land
// beyond the rewritten bytes are dropped.
void shift_towards_end(std::uint32_t bit_count, std::uint32_t distance, std::uint8_t* buffer) noexcept {
    const BitStream stream{buffer, byte_span(bit_count + distance)};
    const std::uint64_t end_set = std::min(std::uint64_t{distance} + bit_count, bits_of(stream));
    rewrite(stream, -static_cast<std::int64_t>(distance), distance, end_set);
}

// With a wrapped sum, input bits beyond the rewritten bytes are not read:
// they count as 0.
void shift_towards_start(std::uint32_t bit_count, std::uint32_t distance, std::uint8_t* buffer) noexcept {
    const BitStream stream{buffer, byte_span(bit_count + distance)};
    const std::uint64_t end_set = std::min(std::uint64_t{bit_count}, bits_of(stream));
    rewrite(stream, distance, 0, end_set);
}

// Reversing all 8 * L bits puts input bit k at 8 * L - 1 - k; moving the
// string down by the 8 * L - bit_count bits of padding puts it at
// bit_count - 1 - k.
void reverse_bit_string(std::uint32_t bit_count, std::uint8_t* buffer) noexcept {
    const BitStream stream{buffer, byte_span(bit_count)};
    reverse_all_bits(stream);
    const std::uint64_t padding = bits_of(stream) - bit_count;
    rewrite(stream, static_cast<std::int64_t>(padding), 0, bit_count);
}

void reverse_byte_string(std::uint32_t byte_count, std::uint8_t* buffer) noexcept {
    std::reverse(buffer, buffer + byte_count);
}

}  // namespace tarvek::bits
