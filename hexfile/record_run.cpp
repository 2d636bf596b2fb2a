#include "hexfile/record_run.h"

#include <cstring>

#include "hexfile/pair_encode.h"
#include "hexfile/pair_encode_sse2.h"

namespace tarvek::hexfile {

namespace {

constexpr std::size_t record_bytes = 16;

// One differing byte keeps the whole record, its fill bytes included.
bool all_fill(const std::uint8_t* bytes, std::uint8_t fill) {
    for (std::size_t i = 0; i < record_bytes; ++i)
        if (bytes[i] != fill) return false;
    return true;
}

// The record's first nine characters, ":10", the load offset and "00",
// as one 8-byte store and one more character.
inline void store_header(char* out, std::uint16_t load_offset) {
    // The lowest byte has to land first in memory, which holds on x86, the only target whose code
    // calls this. Offset 0x1230 gives :1012300 here, and the 0 stored after it completes the type.
    const std::uint64_t first_eight = std::uint64_t{':'} | std::uint64_t{'1'} << 8 |
                                      std::uint64_t{'0'} << 16 |
                                      std::uint64_t{digit_pairs[load_offset >> 8]} << 24 |
                                      std::uint64_t{digit_pairs[load_offset & 0xFF]} << 40 |
                                      std::uint64_t{'0'} << 56;
    std::memcpy(out, &first_eight, sizeof first_eight);
    out[8] = '0';
}

// The checksum pair and the line end, at the end of a record's 41 characters.
inline std::size_t finish_record(char* out, std::uint32_t sum, LineEnd line_end) {
    // 41 is nine header characters plus 32 data digits; only the low eight bits of the sum matter.
    std::memcpy(out + 41, &digit_pairs[static_cast<std::uint8_t>(0u - sum)], 2);
    out[43] = line_end.text[0];
    if (line_end.length == 2) out[44] = line_end.text[1];
    return 43 + line_end.length;
}

// The sum of a full data record's header bytes: its count, 0x10, and the
// two bytes of its load offset (the type adds nothing).
inline std::uint32_t header_sum(std::uint16_t load_offset) {
    return record_bytes + (load_offset >> 8) + (load_offset & 0xFF);
}

// Both paths leave out the records made only of `fill` when leave_out_fill,
// and write every record otherwise.
template <bool leave_out_fill>
std::size_t full_records_scalar(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                                std::size_t records, std::uint8_t fill, LineEnd line_end) {
    std::size_t used = 0;
    for (std::size_t record = 0; record < records; ++record) {
        const std::uint8_t* data = bytes + record * record_bytes;
        const auto offset = static_cast<std::uint16_t>(load_offset + record * record_bytes);
        if (!leave_out_fill || !all_fill(data, fill))
            used += format_data_record(out + used, offset, data, record_bytes, line_end, false);
    }
    return used;
}

#if defined(__i386__) || defined(__x86_64__)
template <bool leave_out_fill>
__attribute__((target("sse2")))
std::size_t full_records_sse2(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                              std::size_t records, std::uint8_t fill, LineEnd line_end) {
    const __m128i fills = _mm_set1_epi8(static_cast<char>(fill));
    std::size_t used = 0;
    for (std::size_t record = 0; record < records; ++record) {
        const __m128i data =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + record * record_bytes));
        if (leave_out_fill && _mm_movemask_epi8(_mm_cmpeq_epi8(data, fills)) == 0xFFFF) continue;
        const auto offset = static_cast<std::uint16_t>(load_offset + record * record_bytes);
        char* const line = out + used;
        store_header(line, offset);
        store_digits(data, line + data_position);
        used += finish_record(line, header_sum(offset) + lane_total(byte_sums(data)), line_end);
    }
    return used;
}
#else
template <bool leave_out_fill>
std::size_t full_records_sse2(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                              std::size_t records, std::uint8_t fill, LineEnd line_end) {
    return full_records_scalar<leave_out_fill>(out, load_offset, bytes, records, fill, line_end);
}
#endif

}  // namespace

std::size_t format_full_records_scalar(char* out, std::uint16_t load_offset,
                                       const std::uint8_t* bytes, std::size_t records,
                                       std::uint8_t fill, LineEnd line_end) noexcept {
    return full_records_scalar<true>(out, load_offset, bytes, records, fill, line_end);
}

std::size_t format_full_records_sse2(char* out, std::uint16_t load_offset,
                                     const std::uint8_t* bytes, std::size_t records,
                                     std::uint8_t fill, LineEnd line_end) noexcept {
    return full_records_sse2<true>(out, load_offset, bytes, records, fill, line_end);
}

std::size_t format_full_records(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                                std::size_t records, std::uint8_t fill, LineEnd line_end,
                                bool sse2) noexcept {
    return sse2 ? full_records_sse2<true>(out, load_offset, bytes, records, fill, line_end)
                : full_records_scalar<true>(out, load_offset, bytes, records, fill, line_end);
}

std::size_t format_every_full_record(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                                     std::size_t records, LineEnd line_end, bool sse2) noexcept {
    return sse2 ? full_records_sse2<false>(out, load_offset, bytes, records, 0, line_end)
                : full_records_scalar<false>(out, load_offset, bytes, records, 0, line_end);
}

}  // namespace tarvek::hexfile
