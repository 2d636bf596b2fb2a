// The SSE2 step that reads 32 digits as 16 bytes, shared by the SSE2 paths
// that read data pairs (pair_decode.cpp, lane_sums.cpp). Only for x86
// builds; its callers are compiled with target("sse2") too.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

namespace tarvek::hexfile {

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

}  // namespace tarvek::hexfile
#endif
