// Numbers on the command line: hexadecimal with a 0x prefix, or decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvek::cli {

// Whether text is decimal digits with a leading zero (08000000, 0123, 00):
// no number, for it reads as decimal where a user who copied an address in
// the form other tools print it meant hexadecimal. "0" alone is a number.
inline bool has_leading_zero(const std::string& text) {
    if (text.size() < 2 || text[0] != '0') return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The value of text if it is a whole number 0x0..0xFFFFFFFF (or 0..4294967295,
// without a leading zero) not above max; otherwise nothing.
inline std::optional<std::uint32_t> parse_number(const std::string& text, std::uint32_t max = 0xFFFFFFFFu) {
    if (has_leading_zero(text)) return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (const char c : digits) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else return std::nullopt;
        value = value * base + digit;
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace tarvek::cli
