// Bit reversal and byte swaps of 8-, 16-, 32- and 64-bit words. Bits are
// numbered from 0 at the least significant end.
#pragma once

#include <cstdint>

namespace tarvek::bits {

// Swaps neighbouring groups of 1, 2 and 4 bits: reverses the bits inside
// every byte of the word at once. Word is std::uint32_t or std::uint64_t.
template <class Word>
constexpr Word reverse_bits_in_each_byte(Word value) noexcept {
    constexpr auto ones = static_cast<Word>(0x5555555555555555u);
    constexpr auto pairs = static_cast<Word>(0x3333333333333333u);
    constexpr auto nibbles = static_cast<Word>(0x0F0F0F0F0F0F0F0Fu);
    value = static_cast<Word>(((value >> 1) & ones) | ((value & ones) << 1));
    value = static_cast<Word>(((value >> 2) & pairs) | ((value & pairs) << 2));
    value = static_cast<Word>(((value >> 4) & nibbles) | ((value & nibbles) << 4));
    return value;
}

constexpr std::uint8_t reverse8(std::uint8_t value) noexcept {
    return static_cast<std::uint8_t>(reverse_bits_in_each_byte<std::uint32_t>(value));
}

constexpr std::uint16_t swap_bytes16(std::uint16_t value) noexcept {
    return static_cast<std::uint16_t>(((value & 0x00FFu) << 8) | ((value & 0xFF00u) >> 8));
}

constexpr std::uint32_t swap_bytes32(std::uint32_t value) noexcept {
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           ((value & 0xFF000000u) >> 24);
}

constexpr std::uint64_t swap_bytes64(std::uint64_t value) noexcept {
    return (static_cast<std::uint64_t>(swap_bytes32(static_cast<std::uint32_t>(value))) << 32) |
           swap_bytes32(static_cast<std::uint32_t>(value >> 32));
}

// Reversing a word's bits is reversing its bytes and the bits inside each.
constexpr std::uint16_t reverse16(std::uint16_t value) noexcept {
    return static_cast<std::uint16_t>(reverse_bits_in_each_byte<std::uint32_t>(swap_bytes16(value)));
}

constexpr std::uint32_t reverse32(std::uint32_t value) noexcept {
    return reverse_bits_in_each_byte<std::uint32_t>(swap_bytes32(value));
}

constexpr std::uint64_t reverse64(std::uint64_t value) noexcept {
    return reverse_bits_in_each_byte<std::uint64_t>(swap_bytes64(value));
}

}  // namespace tarvek::bits
