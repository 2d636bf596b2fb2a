#include "hexfile/record.h"

#include <array>
#include <cstring>

namespace tarvek::hexfile {

namespace {

// Both upper-case digits of every byte value as they lie in memory (the
// first in the low byte), so a byte takes one lookup and one store.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit pairs are stored little-endian");
constexpr std::array<std::uint16_t, 256> digit_pairs = [] {
    constexpr char upper_digits[] = "0123456789ABCDEF";
    std::array<std::uint16_t, 256> pairs{};
    for (int value = 0; value < 256; ++value)
        pairs[value] = static_cast<std::uint16_t>(upper_digits[value >> 4] | upper_digits[value & 0x0F] << 8);
    return pairs;
}();

// Appends bytes as two upper-case digits each and adds them to the sum.
struct RecordFormatter {
    char* out;
    std::size_t used = 0;
    unsigned sum = 0;

    void start_code() { out[used++] = ':'; }
    void byte(std::uint8_t value) {
        std::memcpy(out + used, &digit_pairs[value], 2);
        used += 2;
        sum += value;
    }
    void word(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value));
    }
    // An even run of data bytes, two to a store; a fixed count lets the
    // compiler unroll it.
    template <std::size_t count>
    void bytes(const std::uint8_t* values) {
        static_assert(count % 2 == 0);
        for (std::size_t i = 0; i < count; i += 2) {
            const std::uint32_t four = digit_pairs[values[i]] | std::uint32_t{digit_pairs[values[i + 1]]} << 16;
            std::memcpy(out + used, &four, 4);
            used += 4;
            sum += values[i] + values[i + 1];
        }
    }
    std::size_t finish(LineEnd line_end) {
        byte(static_cast<std::uint8_t>(0u - sum));
        // One or two characters: not worth a call to memcpy.
        out[used] = line_end.text[0];
        if (line_end.length == 2) out[used + 1] = line_end.text[1];
        return used + line_end.length;
    }
};

std::size_t format_base_record(char* out, std::uint8_t type, std::uint16_t value,
                               LineEnd line_end) {
    RecordFormatter record{out};
    record.start_code();
    record.byte(2);
    record.word(0);
    record.byte(type);
    record.word(value);
    return record.finish(line_end);
}

}  // namespace

std::size_t format_data_record(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                               std::size_t count, LineEnd line_end) noexcept {
    RecordFormatter record{out};
    record.start_code();
    record.byte(static_cast<std::uint8_t>(count));
    record.word(load_offset);
    record.byte(record_type::data);
    // Nearly every record of an image is a full one.
    if (count == 16) {
        record.bytes<16>(bytes);
    } else {
        for (std::size_t i = 0; i < count; ++i) record.byte(bytes[i]);
    }
    return record.finish(line_end);
}

std::size_t format_extended_linear_address(char* out, std::uint16_t upper_bits,
                                           LineEnd line_end) noexcept {
    return format_base_record(out, record_type::extended_linear_address, upper_bits, line_end);
}

std::size_t format_extended_segment_address(char* out, std::uint16_t segment,
                                            LineEnd line_end) noexcept {
    return format_base_record(out, record_type::extended_segment_address, segment, line_end);
}

std::size_t format_start_linear_address(char* out, std::uint32_t address,
                                        LineEnd line_end) noexcept {
    RecordFormatter record{out};
    record.start_code();
    record.byte(4);
    record.word(0);
    record.byte(record_type::start_linear_address);
    record.word(static_cast<std::uint16_t>(address >> 16));
    record.word(static_cast<std::uint16_t>(address));
    return record.finish(line_end);
}

}  // namespace tarvek::hexfile
