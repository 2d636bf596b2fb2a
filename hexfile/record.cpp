#include "hexfile/record.h"

#include <cstring>

#include "hexfile/pair_encode.h"

namespace tarvek::hexfile {

namespace {

// Appends bytes as two upper-case digits each and adds them to the sum.
struct RecordFormatter {
    char* out;
    std::size_t used = 0;
    unsigned sum = 0;

    void start_code() { out[used++] = ':'; }
    void byte(std::uint8_t value) {
        // The entry's two bytes lie in memory as high digit, then low digit, so a plain copy
        // spells the pair.
        std::memcpy(out + used, &digit_pairs[value], 2);
        used += 2;
        sum += value;
    }
    void word(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value));
    }
    void data(const std::uint8_t* values, std::size_t count, bool sse2) {
        const auto length = static_cast<std::uint32_t>(count);
        // The encoder's result joins the checksum; used moves only afterwards, since the digits go
        // to the old position.
        sum += sse2 ? encode_pairs_sse2(values, length, out + used)
                    : encode_pairs_scalar(values, length, out + used);
        used += 2 * count;
    }
    std::size_t finish(LineEnd line_end) {
        // The argument is computed before byte() adds to sum, so the checksum covers just the
        // earlier bytes: 02 00 00 04 08 00 add up to 0x0E and give F2.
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
                               std::size_t count, LineEnd line_end, bool sse2) noexcept {
    RecordFormatter record{out};
    record.start_code();
    // The field holds one byte; the room promised at out already limits count to 16.
    record.byte(static_cast<std::uint8_t>(count));
    record.word(load_offset);
    record.byte(record_type::data);
    record.data(bytes, count, sse2);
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

namespace {

std::size_t format_start_record(char* out, std::uint8_t type, std::uint32_t value, LineEnd line_end) {
    RecordFormatter record{out};
    record.start_code();
    record.byte(4);
    record.word(0);
    record.byte(type);
    record.word(static_cast<std::uint16_t>(value >> 16));
    record.word(static_cast<std::uint16_t>(value));
    return record.finish(line_end);
}

}  // namespace

std::size_t format_start_linear_address(char* out, std::uint32_t address,
                                        LineEnd line_end) noexcept {
    return format_start_record(out, record_type::start_linear_address, address, line_end);
}

std::size_t format_start_segment_address(char* out, std::uint32_t value,
                                         LineEnd line_end) noexcept {
    return format_start_record(out, record_type::start_segment_address, value, line_end);
}

std::size_t format_end_of_file(char* out, LineEnd line_end) noexcept {
    RecordFormatter record{out};
    record.start_code();
    record.byte(0);
    record.word(0);
    record.byte(record_type::end_of_file);
    return record.finish(line_end);
}

}  // namespace tarvek::hexfile
