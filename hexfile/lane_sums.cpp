#include "hexfile/lane_sums.h"

#include <cstring>

#include "hexfile/pair_decode_sse2.h"
#include "hexfile/record.h"

namespace tarvek::hexfile {

#if defined(__i386__) || defined(__x86_64__)
namespace {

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

}  // namespace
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

}  // namespace tarvek::hexfile
