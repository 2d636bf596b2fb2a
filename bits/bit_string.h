// Bit strings held in byte arrays. Bit k of a buffer is bit (0x80 >> k % 8)
// of byte k / 8: bit 0 is the most significant bit of byte 0.
//
// Each bit operation rewrites the first L bytes of the buffer whole, L being
// the byte span of its region (bit_count + distance bits, the sum taken
// modulo 2^32, for the shifts; bit_count bits for the reversal): the bits
// there that the result does not set become 0, and bytes from L on are
// neither read nor written. Regions of any size are carried out in place.
#pragma once

#include <cstdint>

namespace tarvek::bits {

// Bytes that bit_count bits occupy: bit_count / 8 rounded up.
constexpr std::uint32_t byte_span(std::uint32_t bit_count) noexcept {
    return (bit_count >> 3) + ((bit_count & 7u) != 0 ? 1u : 0u);
}

// Input bit k (k < bit_count) becomes bit k + distance.
void shift_towards_end(std::uint32_t bit_count, std::uint32_t distance, std::uint8_t* buffer) noexcept;

// Input bit k + distance becomes bit k (k < bit_count).
void shift_towards_start(std::uint32_t bit_count, std::uint32_t distance, std::uint8_t* buffer) noexcept;

// Input bit k (k < bit_count) becomes bit bit_count - 1 - k.
void reverse_bit_string(std::uint32_t bit_count, std::uint8_t* buffer) noexcept;

// Input byte i (i < byte_count) becomes byte byte_count - 1 - i, in place.
void reverse_byte_string(std::uint32_t byte_count, std::uint8_t* buffer) noexcept;

}  // namespace tarvek::bits
