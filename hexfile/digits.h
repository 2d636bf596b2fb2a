// The digit and pair rules of hexadecimal text, shared by the hex-digit
// exports and by every reader of HEX records.
#pragma once

#include <cstdint>

namespace tarvek::hexfile {

inline constexpr std::uint8_t not_a_digit = 0xFF;
inline constexpr int invalid_pair = -1;

// Value 0..15 of a hex digit, or not_a_digit. Characters from 0x80 up are
// never digits (the original compares them as signed values, below '0').
constexpr std::uint8_t digit_value(char character) noexcept {
    const auto code = static_cast<unsigned char>(character);
    if (code >= 'a' && code <= 'f') return static_cast<std::uint8_t>(code - 'a' + 10);
    if (code >= 'A' && code <= 'F') return static_cast<std::uint8_t>(code - 'A' + 10);
    if (code >= '0' && code <= '9') return static_cast<std::uint8_t>(code - '0');
    return not_a_digit;
}

// 16 * first + second when both characters are digits, else invalid_pair.
// The second character is looked at only when the first is a digit, so a
// pair that starts at a string's terminator reads nothing beyond it.
constexpr int pair_value(const char* text) noexcept {
    const std::uint8_t high = digit_value(text[0]);
    if (high == not_a_digit) return invalid_pair;
    const std::uint8_t low = digit_value(text[1]);
    if (low == not_a_digit) return invalid_pair;
    return high * 16 + low;
}

}  // namespace tarvek::hexfile
