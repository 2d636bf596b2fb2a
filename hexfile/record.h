// The record codec: one line of HEX text in, its fields out; fields in, one
// line out. Pure functions over bytes, with no file and no address logic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "hexfile/digits.h"

namespace tarvek::hexfile {

// One piece of a file as the line source yields it: at most 2047
// characters, ending after its line break (if it has one). Characters at
// and beyond `length` read as the end of the line.
struct Piece {
    const char* text;
    std::size_t length;
};

namespace record_type {
inline constexpr std::uint8_t data = 0x00;
inline constexpr std::uint8_t end_of_file = 0x01;
inline constexpr std::uint8_t extended_segment_address = 0x02;
inline constexpr std::uint8_t start_segment_address = 0x03;
inline constexpr std::uint8_t extended_linear_address = 0x04;
inline constexpr std::uint8_t start_linear_address = 0x05;
}  // namespace record_type

// Positions of the fields, counted from the start code at 0.
inline constexpr std::size_t byte_count_position = 1;
inline constexpr std::size_t load_offset_position = 3;
inline constexpr std::size_t type_position = 7;
inline constexpr std::size_t data_position = 9;

// The digit rule as a table, for the pair decoding on every data byte.
inline constexpr std::array<std::uint8_t, 256> digit_table = [] {
    std::array<std::uint8_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = digit_value(static_cast<char>(code));
    return table;
}();

// Where the piece's text ends for a reader that jumps to a pair without
// reading the ones before it: a zero byte ends it as the terminator of the
// line buffer would. (Reading pairs in order needs no such check: neither
// a zero byte nor the line's end is a digit.)
inline std::size_t text_length(const Piece& piece) noexcept {
    const void* zero = std::memchr(piece.text, '\0', piece.length);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - piece.text)
                : piece.length;
}

// The pair at `position` of the piece by the pair rule: its value, or
// invalid_pair when a character is not a digit or lies past the line's end.
inline int pair_at(const Piece& piece, std::size_t position) noexcept {
    if (position >= piece.length) return invalid_pair;
    const std::uint8_t high = digit_table[static_cast<unsigned char>(piece.text[position])];
    if (high == not_a_digit) return invalid_pair;
    if (position + 1 >= piece.length) return invalid_pair;
    const std::uint8_t low = digit_table[static_cast<unsigned char>(piece.text[position + 1])];
    if (low == not_a_digit) return invalid_pair;
    return high * 16 + low;
}

// Byte count, load offset and record type of a record line.
struct RecordHeader {
    std::uint8_t byte_count;
    std::uint16_t load_offset;
    std::uint8_t type;
};

// The header of a record: nothing when the piece does not begin with the
// start code or when one of the four header pairs is invalid (read in
// order, the first invalid one ends the reading).
inline std::optional<RecordHeader> parse_header(const Piece& piece) noexcept {
    if (piece.length == 0 || piece.text[0] != ':') return std::nullopt;
    if (piece.length >= data_position) {
        // The usual line: its eight header digits are all there, and any
        // one that is not a digit fails the header, whichever it is.
        const auto* text = reinterpret_cast<const unsigned char*>(piece.text) + byte_count_position;
        std::uint8_t digits[8];
        std::uint8_t any_invalid = 0;
        for (int n = 0; n < 8; ++n) {
            digits[n] = digit_table[text[n]];
            any_invalid |= digits[n];
        }
        if (any_invalid & 0xF0) return std::nullopt;
        return RecordHeader{static_cast<std::uint8_t>(digits[0] << 4 | digits[1]),
                            static_cast<std::uint16_t>(digits[2] << 12 | digits[3] << 8 |
                                                       digits[4] << 4 | digits[5]),
                            static_cast<std::uint8_t>(digits[6] << 4 | digits[7])};
    }
    const int count = pair_at(piece, byte_count_position);
    if (count == invalid_pair) return std::nullopt;
    const int offset_high = pair_at(piece, load_offset_position);
    if (offset_high == invalid_pair) return std::nullopt;
    const int offset_low = pair_at(piece, load_offset_position + 2);
    if (offset_low == invalid_pair) return std::nullopt;
    const int type = pair_at(piece, type_position);
    if (type == invalid_pair) return std::nullopt;
    return RecordHeader{static_cast<std::uint8_t>(count),
                        static_cast<std::uint16_t>(offset_high * 256 + offset_low),
                        static_cast<std::uint8_t>(type)};
}

// Data pair `index` of a record: its value or invalid_pair.
inline int data_pair(const Piece& piece, std::size_t index) noexcept {
    return pair_at(piece, data_position + 2 * index);
}

// The 16-bit value of an extended address record (the first two data
// pairs, high byte first); nothing when either pair is invalid.
inline std::optional<std::uint16_t> base_value(const Piece& piece) noexcept {
    const int high = data_pair(piece, 0);
    if (high == invalid_pair) return std::nullopt;
    const int low = data_pair(piece, 1);
    if (low == invalid_pair) return std::nullopt;
    return static_cast<std::uint16_t>(high * 256 + low);
}

// ---- writing records

// Longest line the writer makes: a 16-byte data record and CR LF.
inline constexpr std::size_t longest_written_line = 1 + 2 + 4 + 2 + 2 * 16 + 2 + 2;

// Line end of written records: "\n", or "\r\n" for text-mode files (one or
// two characters, nothing else).
struct LineEnd {
    const char* text;
    std::size_t length;
};

// Each function writes one record and its line end at `out` (which has room
// for longest_written_line characters) and returns the characters written.
// Digits are upper case; the checksum is the two's complement of the sum of
// the record's bytes. `sse2` picks the path that spells the data bytes
// (see fast_paths.h); both write the same line.
std::size_t format_data_record(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                               std::size_t count, LineEnd line_end, bool sse2) noexcept;
std::size_t format_extended_linear_address(char* out, std::uint16_t upper_bits,
                                           LineEnd line_end) noexcept;
std::size_t format_extended_segment_address(char* out, std::uint16_t segment,
                                            LineEnd line_end) noexcept;
std::size_t format_start_linear_address(char* out, std::uint32_t address,
                                        LineEnd line_end) noexcept;
// A Start Segment Address record: CS in the high half of `value`, IP in the
// low half, as the start-address reader returns such a record's value.
std::size_t format_start_segment_address(char* out, std::uint32_t value,
                                         LineEnd line_end) noexcept;
std::size_t format_end_of_file(char* out, LineEnd line_end) noexcept;

}  // namespace tarvek::hexfile
