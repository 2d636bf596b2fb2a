// readhex, readhex2, readhex2_checked through the loaded library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/library.h"

namespace {

using tarvek::test::library;

struct DigitCase {
    const char* what;
    const char* text;  // at least the characters read; NUL-terminated
    std::uint8_t readhex;
    std::uint16_t readhex2;
    std::uint16_t readhex2_checked;
};

const DigitCase digit_cases[] = {
    {"upper-case pair", "3C", 0x03, 0x003C, 0x003C},
    {"lower-case letter", "a5", 0x0A, 0x00A5, 0x00A5},
    {"FF equals the readhex2 marker", "FF", 0x0F, 0x00FF, 0x00FF},
    {"ff", "ff", 0x0F, 0x00FF, 0x00FF},
    {"zeros", "00", 0x00, 0x0000, 0x0000},
    {"third character ignored", "123", 0x01, 0x0012, 0x0012},
    {"one digit then the end", "A", 0x0A, 0x00FF, 0x000A},
    {"empty string", "", 0xFF, 0x00FF, 0x0000},
    {"bad first digit", "G0", 0xFF, 0x00FF, 0xFFFF},
    {"bad second digit", "5G", 0x05, 0x00FF, 0xFFFF},
    {"blank first", " 5", 0xFF, 0x00FF, 0xFFFF},
    {"blank second", "5 ", 0x05, 0x00FF, 0xFFFF},
    {"character 0xB0 first", "\xB0" "5", 0xFF, 0x00FF, 0xFFFF},
    {"character 0xB0 second", "5\xB0", 0x05, 0x00FF, 0xFFFF},
};

TEST(HexDigits, TableOfPairs) {
    const auto& lib = library();
    for (const DigitCase& c : digit_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib.readhex(static_cast<std::uint8_t>(c.text[0])), c.readhex);
        EXPECT_EQ(lib.readhex2(c.text), c.readhex2);
        EXPECT_EQ(lib.readhex2_checked(c.text), c.readhex2_checked);
    }
}

// The digit rule, stated independently: the position in a list of digits.
int expected_digit(int code) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
        if (code == lower[i] || code == upper[i]) return i;
    return 0xFF;
}

TEST(HexDigits, ReadhexOverAllCharacterValues) {
    const auto& lib = library();
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(lib.readhex(static_cast<std::uint8_t>(code)), expected_digit(code)) << "code " << code;
}

TEST(HexDigits, PairsOverAllDigitPairs) {
    const auto& lib = library();
    const char digits[] = "0123456789abcdefABCDEF";
    for (const char* high = digits; *high != '\0'; ++high) {
        for (const char* low = digits; *low != '\0'; ++low) {
            const char text[3] = {*high, *low, '\0'};
            const int value = expected_digit(*high) * 16 + expected_digit(*low);
            EXPECT_EQ(lib.readhex2(text), value) << text;
            EXPECT_EQ(lib.readhex2_checked(text), value) << text;
        }
    }
}

// The pair functions stop at a first character that is not a digit, and
// readhex2_checked at the terminator. The strings below are allocated at their
// exact size, so under AddressSanitizer a read past them is reported.
TEST(HexDigits, NothingReadAfterTheTerminatorOrAFirstNonDigit) {
    const auto& lib = library();
    std::string bad_first = "Z";  // one character, then the terminator
    EXPECT_EQ(lib.readhex2(bad_first.c_str()), 0x00FF);
    EXPECT_EQ(lib.readhex2_checked(bad_first.c_str()), 0xFFFF);
    char* exact = new char[1]{'\0'};
    EXPECT_EQ(lib.readhex2(exact), 0x00FF);
    EXPECT_EQ(lib.readhex2_checked(exact), 0x0000);
    delete[] exact;
    char* single = new char[2]{'7', '\0'};
    EXPECT_EQ(lib.readhex2_checked(single), 0x0007);
    delete[] single;
}

// The 8-bit argument is read at its own width: a caller that passes a full
// slot with garbage above the low byte (a 32-bit stack slot on i686, a
// 64-bit register on x64) gets the low byte's answer.
TEST(HexDigits, ReadhexReadsOnlyTheLowByteOfItsSlot) {
    using Slot = std::uintptr_t;
    using WideReadhex = std::uint32_t(TARVEK_CALL*)(Slot);
    // Through void (*)(): the cast between unrelated function types is intended.
    const auto wide = reinterpret_cast<WideReadhex>(reinterpret_cast<void (*)()>(library().readhex));
    // Garbage in every byte of the slot above the low one.
    constexpr Slot high_garbage = ~Slot{0} / 0xFF * 0xA5 & ~Slot{0xFF};
    const struct {
        Slot slot;
        std::uint8_t expected;
    } cases[] = {
        {0xDEADBE41u, 0x0A},  // 'A'
        {0xFFFFFF37u, 0x07},  // '7'
        {0x12345666u, 0x0F},  // 'f'
        {0x00000141u, 0x0A},  // 0x141 is not a character; its low byte is 'A'
        {0xFFFFFF47u, 0xFF},  // 'G'
        {high_garbage | 0x41, 0x0A},
        {~Slot{0} << 8 | 0x39, 0x09},  // '9' under all ones
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::uint8_t>(wide(c.slot)), c.expected) << std::hex << c.slot;
}

}  // namespace
