// The bit operations work on machine words of the bit string: each output
// word is a funnel shift of the input word it straddles and the byte after,
// masked to the bits the result sets at the edges, and the walk runs away
// from where the bits come from so that every input bit is read before its
// byte is overwritten. No work area: the string is rewritten in place.
#include "bits/bit_string.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "bits/words.h"

namespace tarvek::bits {

namespace {

// The machine's own word: 64 bits natively, 32 in the 32-bit DLL, where
// 64-bit shifts take several instructions each.
using Word = std::conditional_t<sizeof(void*) >= 8, std::uint64_t, std::uint32_t>;
constexpr std::uint64_t word_bytes = sizeof(Word);
constexpr std::uint64_t word_bits = 8 * word_bytes;
constexpr Word all_ones = ~Word{0};

// One overload of each pair serves the word size of a given build.
[[maybe_unused]] constexpr std::uint32_t swapped(std::uint32_t word) noexcept { return swap_bytes32(word); }
[[maybe_unused]] constexpr std::uint64_t swapped(std::uint64_t word) noexcept { return swap_bytes64(word); }
[[maybe_unused]] constexpr std::uint32_t reversed(std::uint32_t word) noexcept { return reverse32(word); }
[[maybe_unused]] constexpr std::uint64_t reversed(std::uint64_t word) noexcept { return reverse64(word); }

// Bit 0 of a bit string is the most significant bit of byte 0, so a word read
// from it in big-endian order keeps the bits in string order.
Word load_big_endian(const std::uint8_t* bytes) noexcept {
    Word word;
    std::memcpy(&word, bytes, word_bytes);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = swapped(word);
#endif
    return word;
}

void store_big_endian(std::uint8_t* bytes, Word word) noexcept {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = swapped(word);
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

    // The word_bytes bytes from byte first on, byte first the most significant.
    Word word_at_byte(std::int64_t first) const noexcept {
        if (first >= 0 && static_cast<std::uint64_t>(first) + word_bytes <= size)
            return load_big_endian(bytes + first);
        Word word = 0;
        for (std::int64_t index = first; index < first + static_cast<std::int64_t>(word_bytes); ++index)
            word = (word << 8) | byte_or_zero(index);
        return word;
    }

    // The word_bits bits from bit position on, bit position the most significant.
    Word word_at_bit(std::int64_t position) const noexcept {
        if (position < 0) {
            if (position <= -static_cast<std::int64_t>(word_bits)) return 0;
            return word_at_bit(0) >> -position;
        }
        const std::int64_t first = position / 8;
        const unsigned offset = static_cast<unsigned>(position % 8);
        const Word high = word_at_byte(first);
        if (offset == 0) return high;
        return static_cast<Word>((high << offset) |
                                 (byte_or_zero(first + static_cast<std::int64_t>(word_bytes)) >> (8 - offset)));
    }

    // Writes the word over the word_bytes bytes from byte first on, stopping
    // at the end of the stream.
    void store_at_byte(std::uint64_t first, Word word) const noexcept {
        if (first + word_bytes <= size) {
            store_big_endian(bytes + first, word);
            return;
        }
        for (std::uint64_t index = first; index < size; ++index)
            bytes[index] = static_cast<std::uint8_t>(word >> (word_bits - 8 - 8 * (index - first)));
    }
};

std::uint64_t bits_of(const BitStream& stream) noexcept { return stream.size * 8; }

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

// Output words first to end - 1, each from the word that starts offset_bits
// into byte offset_bytes further on; all of their input lies inside the
// stream. An aligned source is a plain move.
void funnel_words(std::uint8_t* bytes, std::ptrdiff_t offset_bytes, unsigned offset_bits, std::ptrdiff_t first,
                  std::ptrdiff_t end, bool downward) noexcept {
    if (first >= end) return;
    std::uint8_t* const output = bytes + first * static_cast<std::ptrdiff_t>(word_bytes);
    if (offset_bits == 0) {
        std::memmove(output, output + offset_bytes, static_cast<std::size_t>(end - first) * word_bytes);
        return;
    }
    const unsigned low_bits = 8 - offset_bits;
    const auto funnel = [&](std::uint8_t* word_output) {
        const std::uint8_t* const input = word_output + offset_bytes;
        store_big_endian(word_output, static_cast<Word>((load_big_endian(input) << offset_bits) |
                                                        (input[word_bytes] >> low_bits)));
    };
    const std::ptrdiff_t count = end - first;
    if (downward) {
        for (std::ptrdiff_t index = count - 1; index >= 0; --index)
            funnel(output + index * static_cast<std::ptrdiff_t>(word_bytes));
    } else {
        for (std::ptrdiff_t index = 0; index < count; ++index)
            funnel(output + index * static_cast<std::ptrdiff_t>(word_bytes));
    }
}

// Rewrites the whole stream: bit j becomes input bit j + source_offset for
// first_set <= j < end_set, and 0 elsewhere. Output word i reads input
// bytes no later than its own last byte when the bits come from lower
// numbers, and none before its first byte when they come from higher ones;
// so walking down, or up, never reads a byte already written.
//
// Most words lie wholly inside the bits set, with their input inside the
// stream: those take the short path, a funnel shift of two neighbouring
// input words with no mask and no bounds to test. The words at the edges
// take the general one.
void rewrite(const BitStream& stream, std::int64_t source_offset, std::uint64_t first_set,
             std::uint64_t end_set) noexcept {
    const std::int64_t words = static_cast<std::int64_t>((stream.size + word_bytes - 1) / word_bytes);
    const auto edge_word = [&](std::int64_t index) {
        const std::uint64_t first_byte = static_cast<std::uint64_t>(index) * word_bytes;
        const std::uint64_t first_bit = first_byte * 8;
        const Word input = stream.word_at_bit(static_cast<std::int64_t>(first_bit) + source_offset);
        stream.store_at_byte(first_byte, input & mask_within(first_bit, first_set, end_set));
    };

    // The source of output byte b starts at bit offset_bits of byte
    // b + offset_bytes.
    const std::int64_t offset_bytes = source_offset >= 0 ? source_offset / 8 : -((7 - source_offset) / 8);
    const unsigned offset_bits = static_cast<unsigned>(source_offset - offset_bytes * 8);
    // Inner words: every bit set, and the source bytes (a word, and one more
    // when the source is not byte-aligned) from byte 0 to the stream's end.
    constexpr auto word_size = static_cast<std::int64_t>(word_bytes);
    const auto size = static_cast<std::int64_t>(stream.size);
    const std::int64_t source_bytes = word_size + (offset_bits != 0 ? 1 : 0);
    const auto words_ending_within = [](std::int64_t bytes) { return bytes > 0 ? bytes / word_size : 0; };
    const std::int64_t first_all_set = static_cast<std::int64_t>((first_set + word_bits - 1) / word_bits);
    const std::int64_t first_source_inside = offset_bytes < 0 ? (word_size - 1 - offset_bytes) / word_size : 0;
    const std::int64_t inner_first = std::max(first_all_set, first_source_inside);
    const std::int64_t inner_end =
        std::min({static_cast<std::int64_t>(end_set / word_bits), words_ending_within(size),
                  words_ending_within(size - offset_bytes - source_bytes + word_size)});

    const bool downward = source_offset < 0;
    const std::int64_t inner_begin = std::min(inner_first, inner_end);
    // When there are inner words their source lies inside the stream, so the
    // offset is below its size and fits a pointer difference.
    const auto inner_offset = static_cast<std::ptrdiff_t>(inner_begin < inner_end ? offset_bytes : 0);
    const auto edge_words = [&](std::int64_t begin, std::int64_t end) {
        if (downward) {
            for (std::int64_t index = end - 1; index >= begin; --index) edge_word(index);
        } else {
            for (std::int64_t index = begin; index < end; ++index) edge_word(index);
        }
    };
    if (downward) {
        edge_words(inner_end, words);
        funnel_words(stream.bytes, inner_offset, offset_bits, inner_begin, inner_end, downward);
        edge_words(0, inner_begin);
    } else {
        edge_words(0, inner_begin);
        funnel_words(stream.bytes, inner_offset, offset_bits, inner_begin, inner_end, downward);
        edge_words(inner_end, words);
    }
}

// Reverses the first bit_count bits of the stream in one pass, word pairs
// from both ends towards the middle. With padding = 8 * L - bit_count (0 to
// 7), the output word at byte b is the input word that starts at bit
// 8 * (L - b) - word_bits - padding, reversed. For the pair of output words
// at bytes front and back - word_bytes that is:
//   front word: input from bit 8 * (back - word_bytes) - padding, a funnel
//     of the aligned word there and the word before it, neither written yet;
//     the word before is the next round's tail, so it is loaded once.
//   back word: input from bit 8 * front - padding, a funnel of the aligned
//     word at front and the one before it. That one was the previous round's
//     head, already overwritten, so its input value is carried over (0 on
//     the first round: those are the padding bits after the string, which
//     become 0).
// A string of whole bytes has no padding and needs no neighbours.
void reverse_bits_in_place(const BitStream& stream, std::uint32_t bit_count) noexcept {
    std::uint8_t* const bytes = stream.bytes;
    const unsigned padding = static_cast<unsigned>(bits_of(stream) - bit_count);
    // L is at most 2^29 bytes, so it fits a size_t; 64-bit indices would
    // cost the 32-bit DLL a register pair each in the loops.
    std::size_t front = 0;
    auto back = static_cast<std::size_t>(stream.size);  // bytes front to back - 1 are not written yet
    std::uint8_t carried = 0;                            // the input value of byte front - 1
    if (padding == 0) {
        while (back - front >= 2 * word_bytes) {
            const Word head = load_big_endian(bytes + front);
            const Word tail = load_big_endian(bytes + back - word_bytes);
            store_big_endian(bytes + front, reversed(tail));
            store_big_endian(bytes + back - word_bytes, reversed(head));
            front += word_bytes;
            back -= word_bytes;
        }
    } else if (back - front >= 2 * word_bytes) {
        // padding is 1 to 7, so neither shift takes a whole word.
        const auto funnel = [padding](Word low, Word high) {
            return static_cast<Word>((low >> padding) | (high << (word_bits - padding)));
        };
        Word previous_head = 0;
        Word tail = load_big_endian(bytes + back - word_bytes);
        while (true) {
            // Bytes back - 2 * word_bytes on are at or after front: unwritten.
            const Word head = load_big_endian(bytes + front);
            const Word before_tail = load_big_endian(bytes + back - 2 * word_bytes);
            store_big_endian(bytes + front, reversed(funnel(tail, before_tail)));
            store_big_endian(bytes + back - word_bytes, reversed(funnel(head, previous_head)));
            previous_head = head;
            front += word_bytes;
            back -= word_bytes;
            if (back - front < 2 * word_bytes) break;
            // The bytes of before_tail lie past the word just written at
            // front when there is another round, so they still hold input.
            tail = before_tail;
        }
        carried = static_cast<std::uint8_t>(previous_head);
    }
    // Fewer than two words are left: their input is byte front - 1 (carried;
    // without padding none of its bits is used) and bytes front to back - 1,
    // copied aside first. Output byte front + t takes the 8 bits that start
    // padding bits before the end of local byte remaining - t.
    const auto remaining = static_cast<unsigned>(back - front);
    std::uint8_t local[2 * word_bytes + 1];
    local[0] = carried;
    if (remaining > 0) std::memcpy(local + 1, bytes + front, remaining);
    for (unsigned t = 0; t < remaining; ++t) {
        const unsigned pair = (unsigned{local[remaining - t - 1]} << 8) | local[remaining - t];
        bytes[front + t] = reverse8(static_cast<std::uint8_t>(pair >> padding));
    }
}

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

void reverse_bit_string(std::uint32_t bit_count, std::uint8_t* buffer) noexcept {
    reverse_bits_in_place(BitStream{buffer, byte_span(bit_count)}, bit_count);
}

void reverse_byte_string(std::uint32_t byte_count, std::uint8_t* buffer) noexcept {
    std::reverse(buffer, buffer + byte_count);
}

}  // namespace tarvek::bits
