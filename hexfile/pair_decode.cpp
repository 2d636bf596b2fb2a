#include "hexfile/pair_decode.h"

#include <cstring>

#include "hexfile/record.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace tarvek::hexfile {

namespace {

// What a decoder writes of each value: the value itself, or its complement
// (0xFF - value) as the checksums' images hold it.
enum class Stores { nothing, values, complements };

// The scalar loop, once for each of those, so that the loop never asks.
template <Stores stores>
std::uint32_t decode_scalar(const unsigned char* text, std::uint32_t count, std::uint8_t* out) {
    std::uint32_t done = 0;
    for (; done < count; ++done, text += 2) {
        const std::uint8_t high = digit_table[text[0]];
        const std::uint8_t low = digit_table[text[1]];
        if ((high | low) & 0xF0) break;  // not_a_digit has high bits set
        const auto value = static_cast<std::uint8_t>(high << 4 | low);
        if constexpr (stores == Stores::values) out[done] = value;
        if constexpr (stores == Stores::complements) out[done] = static_cast<std::uint8_t>(~value);
    }
    return done;
}

#if defined(__i386__) || defined(__x86_64__)
// Digit values of 16 characters and a mask of those that are no digit.
struct DigitValues {
    __m128i values;
    __m128i invalid;
};

// Where value <= largest, unsigned: the minimum leaves those as they are.
__attribute__((target("sse2"))) inline __m128i at_most(__m128i value, char largest) {
    return _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(largest)), value);
}

__attribute__((target("sse2"))) inline DigitValues digit_values(__m128i characters) {
    // '0'..'9' become 0..9; 'a'..'f' and 'A'..'F' (one bit apart) become 0..5.
    const __m128i decimal = _mm_sub_epi8(characters, _mm_set1_epi8('0'));
    const __m128i letter =
        _mm_sub_epi8(_mm_or_si128(characters, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_decimal = at_most(decimal, 9);
    const __m128i is_letter = at_most(letter, 5);
    const __m128i values =
        _mm_or_si128(_mm_and_si128(is_decimal, decimal),
                     _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    const __m128i valid = _mm_or_si128(is_decimal, is_letter);
    return {values, _mm_xor_si128(valid, _mm_set1_epi8(-1))};
}

// Joins the digit values two by two (the first one high) into 8 bytes,
// one per 16-bit lane.
__attribute__((target("sse2"))) inline __m128i join_pairs(__m128i values) {
    const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(values, 8);
    return _mm_or_si128(high, low);
}

// One step: 32 characters as 16 bytes, and a bit for every character that is
// no digit (bit n for character n).
struct Step {
    __m128i bytes;
    unsigned invalid;
};

__attribute__((target("sse2"))) inline Step decode_step(const unsigned char* text) {
    const DigitValues first = digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
    const DigitValues second = digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)));
    return {_mm_packus_epi16(join_pairs(first.values), join_pairs(second.values)),
            static_cast<unsigned>(_mm_movemask_epi8(first.invalid)) |
                static_cast<unsigned>(_mm_movemask_epi8(second.invalid)) << 16};
}

// 32 characters a step make 16 bytes; a step with an invalid pair stores
// only the pairs before it.
template <Stores stores>
__attribute__((target("sse2")))
std::uint32_t decode_sse2(const unsigned char* text, std::uint32_t count, std::uint8_t* out) {
    std::uint32_t done = 0;
    for (; done + 16 <= count; done += 16, text += 32) {
        const Step step = decode_step(text);
        __m128i bytes = step.bytes;
        if constexpr (stores == Stores::complements) bytes = _mm_xor_si128(bytes, _mm_set1_epi8(-1));
        if (step.invalid == 0) {
            if constexpr (stores != Stores::nothing)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
            continue;
        }
        const std::uint32_t valid_pairs = static_cast<std::uint32_t>(__builtin_ctz(step.invalid)) / 2;
        if constexpr (stores != Stores::nothing) {
            alignas(16) std::uint8_t kept[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(kept), bytes);
            std::memcpy(out + done, kept, valid_pairs);
        }
        return done + valid_pairs;
    }
    return done + decode_scalar<stores>(text, count - done, stores == Stores::nothing ? nullptr : out + done);
}

// The two 64-bit halves of a SAD's sums, added.
__attribute__((target("sse2"))) inline std::uint32_t total_of(__m128i sums) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// As decode_sse2 storing values, with their sum: each step's 16 bytes
// summed by one SAD against zero into the two halves of `sums`.
__attribute__((target("sse2")))
std::uint32_t decode_summed_sse2(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                 std::uint32_t& sum) {
    __m128i sums = _mm_setzero_si128();
    std::uint32_t done = 0;
    for (; done + 16 <= count; done += 16, text += 32) {
        const Step step = decode_step(text);
        if (step.invalid == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), step.bytes);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(step.bytes, _mm_setzero_si128()));
            continue;
        }
        const std::uint32_t valid_pairs = static_cast<std::uint32_t>(__builtin_ctz(step.invalid)) / 2;
        alignas(16) std::uint8_t kept[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(kept), step.bytes);
        std::memcpy(out + done, kept, valid_pairs);
        for (std::uint32_t n = 0; n < valid_pairs; ++n) sum += kept[n];
        sum += total_of(sums);
        return done + valid_pairs;
    }
    sum += total_of(sums);
    return done + decode_pairs_summed_scalar(text, count - done, out + done, sum);
}

// Adds the 16-bit fields of the two sums to the lanes: field f of `even`
// holds the bytes at place 2f of each step (place 0 for even f, 2 for odd
// f), field f of `odd` those at 2f + 1 (places 1 and 3); place k goes to
// lane (first_lane + k) % 4. Inlined: a call for every record passed both
// sums through memory, and under the 64-bit Windows convention saved and
// restored the registers it used.
__attribute__((target("sse2"), always_inline))
inline void add_fields(__m128i even, __m128i odd, std::uint32_t lanes[4], std::uint32_t first_lane) {
    const __m128i low_fields = _mm_set1_epi32(0xFFFF);
    const __m128i place0 = _mm_and_si128(even, low_fields);
    const __m128i place1 = _mm_and_si128(odd, low_fields);
    const __m128i place2 = _mm_srli_epi32(even, 16);
    const __m128i place3 = _mm_srli_epi32(odd, 16);
    // Transposed and added: one 32-bit total per place.
    const __m128i sums01 = _mm_add_epi32(_mm_unpacklo_epi32(place0, place1),
                                         _mm_unpackhi_epi32(place0, place1));
    const __m128i sums23 = _mm_add_epi32(_mm_unpacklo_epi32(place2, place3),
                                         _mm_unpackhi_epi32(place2, place3));
    const __m128i places = _mm_add_epi32(_mm_unpacklo_epi64(sums01, sums23),
                                         _mm_unpackhi_epi64(sums01, sums23));
    // Turned so that element j holds place (j - first_lane) % 4.
    __m128i turned = places;
    switch (first_lane & 3) {
        case 1: turned = _mm_shuffle_epi32(places, _MM_SHUFFLE(2, 1, 0, 3)); break;
        case 2: turned = _mm_shuffle_epi32(places, _MM_SHUFFLE(1, 0, 3, 2)); break;
        case 3: turned = _mm_shuffle_epi32(places, _MM_SHUFFLE(0, 3, 2, 1)); break;
        default: break;
    }
    __m128i total;
    std::memcpy(&total, lanes, sizeof total);
    total = _mm_add_epi32(total, turned);
    std::memcpy(lanes, &total, sizeof total);
}

// 32 characters a step as in decode_sse2; the complements of the 16 bytes
// are summed into 16-bit fields, which hold 255 steps, so they go to the
// lanes every 128. With `keeps`, they are stored at kept too (a loop of
// its own, so that the other never asks).
template <bool keeps>
__attribute__((target("sse2")))
std::uint32_t add_sse2(const unsigned char* text, std::uint32_t count, std::uint32_t lanes[4],
                       std::uint32_t first_lane, std::uint8_t* kept) {
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
    std::uint32_t done = 0;
    unsigned steps = 0;
    for (; done + 16 <= count; done += 16, text += 32) {
        const Step step = decode_step(text);
        const __m128i bytes = _mm_xor_si128(step.bytes, _mm_set1_epi8(-1));
        if (step.invalid != 0) {
            const std::uint32_t valid_pairs = static_cast<std::uint32_t>(__builtin_ctz(step.invalid)) / 2;
            alignas(16) std::uint8_t complements[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(complements), bytes);
            for (std::uint32_t n = 0; n < valid_pairs; ++n) lanes[(first_lane + n) & 3] += complements[n];
            if constexpr (keeps) std::memcpy(kept + done, complements, valid_pairs);
            add_fields(even, odd, lanes, first_lane);
            return done + valid_pairs;
        }
        if constexpr (keeps) _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + done), bytes);
        even = _mm_add_epi16(even, _mm_and_si128(bytes, low_bytes));
        odd = _mm_add_epi16(odd, _mm_srli_epi16(bytes, 8));
        if (++steps == 128) {
            add_fields(even, odd, lanes, first_lane);
            even = odd = _mm_setzero_si128();
            steps = 0;
        }
    }
    if (done == 0) return add_complements_to_lanes_scalar(text, count, lanes, first_lane, kept);
    add_fields(even, odd, lanes, first_lane);
    if (done == count) return done;
    // Whole steps keep the place of what follows them.
    return done + add_complements_to_lanes_scalar(text, count - done, lanes, first_lane,
                                                  keeps ? kept + done : nullptr);
}

// 16 bytes a step into 16-bit fields as in add_sse2.
__attribute__((target("sse2")))
void add_bytes_sse2(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t lanes[4]) {
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
    unsigned steps = 0;
    for (std::uint32_t done = 0; done < count; done += 16) {
        const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
        even = _mm_add_epi16(even, _mm_and_si128(step, low_bytes));
        odd = _mm_add_epi16(odd, _mm_srli_epi16(step, 8));
        if (++steps == 128) {
            add_fields(even, odd, lanes, 0);
            even = odd = _mm_setzero_si128();
            steps = 0;
        }
    }
    add_fields(even, odd, lanes, 0);
}
#endif

}  // namespace

std::uint32_t decode_pairs_scalar(const unsigned char* text, std::uint32_t count,
                                  std::uint8_t* out) noexcept {
    return out ? decode_scalar<Stores::values>(text, count, out) : decode_scalar<Stores::nothing>(text, count, out);
}

std::uint32_t decode_pair_complements_scalar(const unsigned char* text, std::uint32_t count,
                                             std::uint8_t* out) noexcept {
    return decode_scalar<Stores::complements>(text, count, out);
}

std::uint32_t decode_pairs_summed_scalar(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                         std::uint32_t& sum) noexcept {
    const std::uint32_t done = decode_scalar<Stores::values>(text, count, out);
    for (std::uint32_t n = 0; n < done; ++n) sum += out[n];
    return done;
}

#if defined(__i386__) || defined(__x86_64__)
std::uint32_t decode_pairs_summed_sse2(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                       std::uint32_t& sum) noexcept {
    return decode_summed_sse2(text, count, out, sum);
}

std::uint32_t decode_pairs_sse2(const unsigned char* text, std::uint32_t count,
                                std::uint8_t* out) noexcept {
    return out ? decode_sse2<Stores::values>(text, count, out) : decode_sse2<Stores::nothing>(text, count, out);
}

std::uint32_t decode_pair_complements_sse2(const unsigned char* text, std::uint32_t count,
                                           std::uint8_t* out) noexcept {
    return decode_sse2<Stores::complements>(text, count, out);
}
#else
std::uint32_t decode_pairs_summed_sse2(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                       std::uint32_t& sum) noexcept {
    return decode_pairs_summed_scalar(text, count, out, sum);
}

std::uint32_t decode_pairs_sse2(const unsigned char* text, std::uint32_t count,
                                std::uint8_t* out) noexcept {
    return decode_pairs_scalar(text, count, out);
}

std::uint32_t decode_pair_complements_sse2(const unsigned char* text, std::uint32_t count,
                                           std::uint8_t* out) noexcept {
    return decode_pair_complements_scalar(text, count, out);
}
#endif

std::uint32_t add_complements_to_lanes_scalar(const unsigned char* text, std::uint32_t count,
                                              std::uint32_t lanes[4], std::uint32_t first_lane,
                                              std::uint8_t* kept) noexcept {
    std::uint32_t done = 0;
    for (; done < count; ++done, text += 2) {
        const std::uint8_t high = digit_table[text[0]];
        const std::uint8_t low = digit_table[text[1]];
        if ((high | low) & 0xF0) break;
        const auto complement = static_cast<std::uint8_t>(~(high << 4 | low));
        lanes[(first_lane + done) & 3] += complement;
        if (kept != nullptr) kept[done] = complement;
    }
    return done;
}

#if defined(__i386__) || defined(__x86_64__)
std::uint32_t add_complements_to_lanes_sse2(const unsigned char* text, std::uint32_t count,
                                            std::uint32_t lanes[4], std::uint32_t first_lane,
                                            std::uint8_t* kept) noexcept {
    return kept ? add_sse2<true>(text, count, lanes, first_lane, kept)
                : add_sse2<false>(text, count, lanes, first_lane, nullptr);
}
#else
std::uint32_t add_complements_to_lanes_sse2(const unsigned char* text, std::uint32_t count,
                                            std::uint32_t lanes[4], std::uint32_t first_lane,
                                            std::uint8_t* kept) noexcept {
    return add_complements_to_lanes_scalar(text, count, lanes, first_lane, kept);
}
#endif

void add_bytes_to_lanes(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t lanes[4],
                        bool sse2) noexcept {
#if defined(__i386__) || defined(__x86_64__)
    if (sse2) {
        add_bytes_sse2(bytes, count, lanes);
        return;
    }
#else
    (void)sse2;
#endif
    for (std::uint32_t k = 0; k < count; k += 4) {
        lanes[0] += bytes[k];
        lanes[1] += bytes[k + 1];
        lanes[2] += bytes[k + 2];
        lanes[3] += bytes[k + 3];
    }
}

std::uint32_t add_complements_to_lanes(const unsigned char* text, std::uint32_t count,
                                       std::uint32_t lanes[4], std::uint32_t first_lane, bool sse2,
                                       std::uint8_t* kept) noexcept {
#if defined(__i386__) || defined(__x86_64__)
    if (sse2) {
        return kept ? add_sse2<true>(text, count, lanes, first_lane, kept)
                    : add_sse2<false>(text, count, lanes, first_lane, nullptr);
    }
#endif
    return add_complements_to_lanes_scalar(text, count, lanes, first_lane, kept);
}

std::uint32_t decode_pairs(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                           bool sse2) noexcept {
    return sse2 ? decode_pairs_sse2(text, count, out) : decode_pairs_scalar(text, count, out);
}

std::uint32_t decode_pairs_summed(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                  std::uint32_t& sum, bool sse2) noexcept {
    return sse2 ? decode_pairs_summed_sse2(text, count, out, sum) : decode_pairs_summed_scalar(text, count, out, sum);
}

std::uint32_t decode_pair_complements(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                      bool sse2) noexcept {
    return sse2 ? decode_pair_complements_sse2(text, count, out)
                : decode_pair_complements_scalar(text, count, out);
}

}  // namespace tarvek::hexfile
