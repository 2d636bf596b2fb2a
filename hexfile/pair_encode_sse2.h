// The SSE2 step that spells 16 bytes as 32 upper-case digits, shared by the
// SSE2 paths that write data pairs (pair_encode.cpp, record_run.cpp). Only
// for x86 builds; its callers are compiled with target("sse2") too.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

#include <cstdint>

namespace tarvek::hexfile {

// Digits of 16 nibble values 0..15: '0' + value, and 7 more from 10 up,
// where 'A' follows '9' in the character table.
__attribute__((target("sse2"))) inline __m128i digits_of(__m128i nibbles) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}

// Writes the 32 digits of `data` at out, the high digit of each byte first.
__attribute__((target("sse2"))) inline void store_digits(__m128i data, char* out) {
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(data, 4), low_nibble);
    const __m128i low = _mm_and_si128(data, low_nibble);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits_of(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), digits_of(_mm_unpackhi_epi8(high, low)));
}

// psadbw against zero leaves the sums of either half in the two 64-bit lanes.
__attribute__((target("sse2"))) inline __m128i byte_sums(__m128i data) {
    return _mm_sad_epu8(data, _mm_setzero_si128());
}

// The total of the two lanes that byte_sums (or sums of them) leaves.
__attribute__((target("sse2"))) inline std::uint32_t lane_total(__m128i sums) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_unpackhi_epi64(sums, sums))));
}

}  // namespace tarvek::hexfile
#endif
