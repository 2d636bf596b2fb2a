/*
 * Spells bytes as upper-case hex digit pairs and sums them in the same pass. The SSE2 path takes
 * whole blocks of 16 bytes and leaves the remaining 0 to 15 to the scalar loop, so both paths give
 * the same digits and sum. Builds for other processors run the scalar loop under both names.
 */
#include "hexfile/pair_encode.h"

#include <cstring>

#include "hexfile/pair_encode_sse2.h"

namespace tarvek::hexfile {

namespace {

// Two bytes to a store; an odd last byte on its own.
inline std::uint32_t encode_scalar(const std::uint8_t* bytes, std::uint32_t count, char* out) {
    std::uint32_t sum = 0;
    std::uint32_t done = 0;
    for (; done + 2 <= count; done += 2) {
        // Bytes 0x1F, 0xA0 give 0x4631 | 0x3041 << 16 = 0x30414631, which lies in memory as
        // "1FA0".
        const std::uint32_t four =
            digit_pairs[bytes[done]] | std::uint32_t{digit_pairs[bytes[done + 1]]} << 16;
        std::memcpy(out + 2 * done, &four, 4);
        sum += bytes[done] + bytes[done + 1];
    }
    if (done < count) {
        // Only two characters are stored here, so nothing past out[2 * count) is touched.
        std::memcpy(out + 2 * done, &digit_pairs[bytes[done]], 2);
        sum += bytes[done];
    }
    return sum;
}

#if defined(__i386__) || defined(__x86_64__)
// 16 bytes to 32 digits a step.
__attribute__((target("sse2")))
std::uint32_t encode_sse2(const std::uint8_t* bytes, std::uint32_t count, char* out) {
    __m128i sums = _mm_setzero_si128();
    std::uint32_t done = 0;
    for (; done + 16 <= count; done += 16) {
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
        store_digits(data, out + 2 * done);
        // A step adds at most 8 * 255 = 2040 to each 64-bit lane.
        sums = _mm_add_epi64(sums, byte_sums(data));
    }
    // With count 21, one step leaves 5 bytes, whose digits start at out + 32.
    return lane_total(sums) + encode_scalar(bytes + done, count - done, out + 2 * done);
}
#endif

}  // namespace

std::uint32_t encode_pairs_scalar(const std::uint8_t* bytes, std::uint32_t count,
                                  char* out) noexcept {
    return encode_scalar(bytes, count, out);
}

#if defined(__i386__) || defined(__x86_64__)
std::uint32_t encode_pairs_sse2(const std::uint8_t* bytes, std::uint32_t count,
                                char* out) noexcept {
    return encode_sse2(bytes, count, out);
}
#else
std::uint32_t encode_pairs_sse2(const std::uint8_t* bytes, std::uint32_t count,
                                char* out) noexcept {
    return encode_scalar(bytes, count, out);
}
#endif

std::uint32_t encode_pairs(const std::uint8_t* bytes, std::uint32_t count, char* out,
                           bool sse2) noexcept {
    // Nothing here checks the processor, so on x86 the caller must pass sse2 only where SSE2
    // exists.
    return sse2 ? encode_pairs_sse2(bytes, count, out) : encode_pairs_scalar(bytes, count, out);
}

}  // namespace tarvek::hexfile
