// Exports: readhex, readhex2, readhex2_checked.
#include "tarvek.h"

#include "hexfile/digits.h"

using tarvek::hexfile::digit_value;
using tarvek::hexfile::invalid_pair;
using tarvek::hexfile::not_a_digit;
using tarvek::hexfile::pair_value;

extern "C" {

uint8_t TARVEK_CALL readhex(uint8_t character) noexcept {
    return digit_value(static_cast<char>(character));
}

// An invalid pair gives 0x00FF, which is also the value of the valid text "FF"; readhex2_checked
// keeps the two apart with 0xFFFF.
uint16_t TARVEK_CALL readhex2(const char* text) noexcept {
    const int value = pair_value(text);
    return value == invalid_pair ? 0x00FF : static_cast<uint16_t>(value);
}

// Walks the characters itself because pair_value rejects a lone digit: "A" gives 10 here, "1F"
// gives 31 and "1G" gives 0xFFFF.
uint16_t TARVEK_CALL readhex2_checked(const char* text) noexcept {
    constexpr uint16_t not_hexadecimal = 0xFFFF;
    // Must come before the digit test, which would turn the terminator into 0xFFFF.
    if (text[0] == '\0') return 0;
    const uint8_t high = digit_value(text[0]);
    if (high == not_a_digit) return not_hexadecimal;
    if (text[1] == '\0') return high;  // a single digit is the low nibble
    const uint8_t low = digit_value(text[1]);
    if (low == not_a_digit) return not_hexadecimal;
    return static_cast<uint16_t>(high * 16 + low);
}

}  // extern "C"
