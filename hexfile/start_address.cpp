#include "hexfile/start_address.h"

#include <cstring>

#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record.h"

namespace tarvek::hexfile {

namespace {

// The exact beginnings of the lines this scan looks for (case-sensitive).
constexpr char end_line[] = ":00000001FF";
constexpr char start_linear_line[] = ":04000005";
constexpr char start_segment_line[] = ":04000003";

template <std::size_t size>
bool begins_with(const Piece& line, const char (&text)[size]) noexcept {
    constexpr std::size_t length = size - 1;
    return line.length >= length && std::memcmp(line.text, text, length) == 0;
}

}  // namespace

bool ends_start_search(const Piece& piece) noexcept { return begins_with(piece, end_line); }

StartRecord start_record_in(const Piece& piece) noexcept {
    StartRecord record;
    const bool linear = begins_with(piece, start_linear_line);
    if (!linear && !begins_with(piece, start_segment_line)) return record;
    record.found = true;
    record.type = linear ? record_type::start_linear_address : record_type::start_segment_address;
    // The four pairs at positions 9, 11, 13 and 15, most significant first,
    // up to the first invalid one.
    std::size_t pair = 0;
    for (; pair < 4; ++pair) {
        const int byte = data_pair(piece, pair);
        if (byte == invalid_pair) break;
        record.address = record.address * 256 + static_cast<std::uint32_t>(byte);
    }
    record.complete = pair == 4;
    return record;
}

StartRecord find_start_record(LineSource& lines) noexcept {
    StartRecord record;
    Piece line{};
    while (lines.next(line)) {
        if (ends_start_search(line)) break;
        const StartRecord found = start_record_in(line);
        if (found.found) record = found;
    }
    return record;
}

StartAddressResult read_start_address(const char* file_name) noexcept {
    if (file_name == nullptr || file_name[0] == '\0') return {HEXFILE_INTERNAL_ERROR, 0};
    File file = File::for_reading(file_name);
    if (!file.is_open()) return {HEXFILE_OPEN_FAILED, 0};
    LineSource lines(file, system_line_ends(), LineSource::no_limit, block_size_for(file));
    if (lines.out_of_memory()) return {HEXFILE_INTERNAL_ERROR, 0};
    const StartRecord record = find_start_record(lines);
    // A read error leaves the rest of the file unknown, a later record
    // included: the file counts as unread, as for the image reader.
    if (lines.failed()) return {HEXFILE_OPEN_FAILED, 0};
    return {static_cast<HexResult>(record.found ? HEXFILE_OK : HEXFILE_NO_DATA), record.address};
}

}  // namespace tarvek::hexfile
