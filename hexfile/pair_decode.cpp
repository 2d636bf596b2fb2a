#include "hexfile/pair_decode.h"

#include <cstring>

#include "hexfile/pair_decode_sse2.h"
#include "hexfile/record.h"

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
