// The data bytes of a record as the writer spells them: two upper-case
// digits a byte, first the high one, with the byte sum the record's
// checksum is made from.
#pragma once

#include <array>
#include <cstdint>

namespace tarvek::hexfile {

// Both upper-case digits of every byte value as they lie in memory (the
// first in the low byte), so a byte takes one lookup and one store.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit pairs are stored little-endian");
inline constexpr std::array<std::uint16_t, 256> digit_pairs = [] {
    constexpr char upper_digits[] = "0123456789ABCDEF";
    std::array<std::uint16_t, 256> pairs{};
    for (int value = 0; value < 256; ++value)
        pairs[value] = static_cast<std::uint16_t>(upper_digits[value >> 4] | upper_digits[value & 0x0F] << 8);
    return pairs;
}();

// Writes bytes[0, count) as 2 * count digits at out and returns the sum of
// the bytes. `sse2` picks the SSE2 path (see fast_paths.h).
std::uint32_t encode_pairs(const std::uint8_t* bytes, std::uint32_t count, char* out,
                           bool sse2) noexcept;

// The scalar and SSE2 paths themselves, for tests that compare them.
std::uint32_t encode_pairs_scalar(const std::uint8_t* bytes, std::uint32_t count,
                                  char* out) noexcept;
std::uint32_t encode_pairs_sse2(const std::uint8_t* bytes, std::uint32_t count,
                                char* out) noexcept;

}  // namespace tarvek::hexfile
