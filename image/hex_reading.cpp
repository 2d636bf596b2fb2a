#include "image/hex_reading.h"

#include <algorithm>

#include "hexfile/fast_paths.h"
#include "hexfile/pair_decode.h"
#include "hexfile/record.h"
#include "hexfile/record_walk.h"
#include "hexfile/start_address.h"
#include "image/image_builder.h"
#include "image/passed_over_notes.h"
#include "image/text_file_reading.h"

namespace tarvek::image {

using hexfile::Piece;
using hexfile::RecordHeader;
namespace record_type = hexfile::record_type;

const char* kind_name(PassedOverKind kind) noexcept {
    switch (kind) {
        case PassedOverKind::no_start_code: return "no_start_code";
        case PassedOverKind::bad_header: return "bad_header";
        case PassedOverKind::long_line: return "long_line";
        case PassedOverKind::unknown_record_type: return "unknown_record_type";
        case PassedOverKind::bad_address_record: return "bad_address_record";
        case PassedOverKind::data_cut_short: return "data_cut_short";
        case PassedOverKind::bad_checksum: return "bad_checksum";
        case PassedOverKind::unread_start_record: return "unread_start_record";
        case PassedOverKind::incomplete_start_record: return "incomplete_start_record";
        case PassedOverKind::after_end_of_file: return "after_end_of_file";
    }
    return "";
}

const char* kind_reason(PassedOverKind kind) noexcept {
    switch (kind) {
        case PassedOverKind::no_start_code: return "no start code ':'";
        case PassedOverKind::bad_header: return "the record header is cut short or not hex digits";
        case PassedOverKind::long_line: return "longer than 2047 characters, read in pieces";
        case PassedOverKind::unknown_record_type: return "a record type other than 00..05";
        case PassedOverKind::bad_address_record: return "an extended address record without a valid value";
        case PassedOverKind::data_cut_short: return "the data ends before the byte count";
        case PassedOverKind::bad_checksum: return "the checksum is wrong or missing";
        case PassedOverKind::unread_start_record:
            return "a start record of another byte count or load offset, not taken";
        case PassedOverKind::incomplete_start_record: return "a start record with fewer than four bytes";
        case PassedOverKind::after_end_of_file: return "after the End Of File record";
    }
    return "";
}

std::uint64_t HexReading::records() const noexcept {
    std::uint64_t total = 0;
    for (const std::uint64_t count : record_counts) total += count;
    return total;
}

namespace {

// A line with nothing on it but its line break.
bool blank(const Piece& piece) noexcept {
    if (piece.length == 0) return true;
    if (piece.text[piece.length - 1] != '\n') return false;
    return piece.length == 1 || (piece.length == 2 && piece.text[0] == '\r');
}

std::uint32_t header_sum(const RecordHeader& header) noexcept {
    return std::uint32_t{header.byte_count} + (header.load_offset >> 8) + (header.load_offset & 0xFFu) + header.type;
}

// Whether every data pair and the checksum pair after them are valid and
// the record's bytes sum to 0 modulo 256.
bool checksum_holds(const Piece& piece, const RecordHeader& header) noexcept {
    std::uint32_t sum = header_sum(header);
    for (std::size_t index = 0; index <= header.byte_count; ++index) {
        const int value = hexfile::data_pair(piece, index);
        if (value == hexfile::invalid_pair) return false;
        sum += static_cast<std::uint32_t>(value);
    }
    return (sum & 0xFF) == 0;
}

// The one pass: every piece the record walk reads comes through on_record
// or on_piece, the data of data records through on_data; after the End Of
// File record, the rest of the file through after_end.
class HexPass {
public:
    HexPass(HexReading& reading, ImageBuilder& builder) noexcept
        : reading_(reading), builder_(builder), sse2_(hexfile::sse2_paths_enabled()) {}

    void on_piece(const Piece& piece) noexcept {
        const bool continued = begin_piece(piece);
        if (continued || blank(piece)) return;
        note(piece.text[0] == ':' ? PassedOverKind::bad_header : PassedOverKind::no_start_code);
    }

    void on_record(const Piece& piece, const RecordHeader& header) noexcept {
        begin_piece(piece);
        ++reading_.record_counts[header.type];
        switch (header.type) {
            case record_type::data:
                break;  // on_data follows
            case record_type::end_of_file:
                reading_.end_of_file_line = line_;
                end_stops_start_search_ = hexfile::ends_start_search(piece);
                check_sum(piece, header);
                break;
            case record_type::extended_segment_address:
            case record_type::extended_linear_address:
                if (!hexfile::base_value(piece))
                    note(PassedOverKind::bad_address_record);
                else
                    check_sum(piece, header);
                break;
            case record_type::start_segment_address:
            case record_type::start_linear_address: {
                const hexfile::StartRecord record = hexfile::start_record_in(piece);
                if (!record.found)
                    note(PassedOverKind::unread_start_record);
                else if (take_start(record))
                    check_sum(piece, header);
                break;
            }
            default:
                note(PassedOverKind::unknown_record_type);
                break;
        }
    }

    void on_data(const Piece& piece, const RecordHeader& header, std::uint32_t address) noexcept {
        const std::uint32_t count = header.byte_count;
        if (count == 0) {
            check_sum(piece, header);
            return;
        }
        // As the image reader stores a record: its pairs in order up to the
        // first invalid one or the line's end.
        const std::size_t on_line =
            piece.length > hexfile::data_position ? (piece.length - hexfile::data_position) / 2 : 0;
        const auto readable = static_cast<std::uint32_t>(std::min<std::size_t>(on_line, count));
        std::uint8_t* const bytes = builder_.room(count);
        if (bytes == nullptr) return;
        const auto* text = reinterpret_cast<const unsigned char*>(piece.text) + hexfile::data_position;
        std::uint32_t sum = header_sum(header);
        const std::uint32_t stored = hexfile::decode_pairs_summed(text, readable, bytes, sum, sse2_);
        bool sum_holds = false;
        if (stored == count) {
            const int checksum = hexfile::pair_at(piece, hexfile::data_position + 2 * std::size_t{count});
            sum_holds = checksum != hexfile::invalid_pair && ((sum + static_cast<std::uint32_t>(checksum)) & 0xFF) == 0;
        }
        builder_.commit(address, stored);
        if (stored < count)
            note(PassedOverKind::data_cut_short);
        else if (!sum_holds)
            note(PassedOverKind::bad_checksum);
    }

    // The pieces after the End Of File record: the reader reads none, the
    // start-address reader goes on to the line ":00000001FF".
    void after_end(hexfile::LineSource& lines) noexcept {
        bool start_search = reading_.end_of_file && !end_stops_start_search_;
        Piece piece{};
        while (lines.next(piece)) {
            const bool continued = begin_piece(piece, false);
            if (start_search) {
                const hexfile::StartRecord record = hexfile::start_record_in(piece);
                if (hexfile::ends_start_search(piece)) {
                    start_search = false;
                } else if (record.found) {
                    take_start(record);
                    continue;
                }
            }
            if (!continued && !blank(piece)) note(PassedOverKind::after_end_of_file);
        }
    }

    bool out_of_memory() const noexcept { return out_of_memory_ || builder_.failed(); }
    const hexfile::StartRecord& start() const noexcept { return start_; }

private:
    // Counts the piece's line; true when it continues a line over 2047
    // characters (noted once a line, where note_long is).
    bool begin_piece(const Piece& piece, bool note_long = true) noexcept {
        const bool continued = !at_line_start_;
        if (!continued) ++line_;
        at_line_start_ = piece.length > 0 && piece.text[piece.length - 1] == '\n';
        if (continued && note_long && !blank(piece)) note(PassedOverKind::long_line);
        reading_.lines = line_;
        return continued;
    }

    // Takes a record that the start-address reader takes; true when it is
    // whole.
    bool take_start(const hexfile::StartRecord& record) noexcept {
        start_ = record;
        reading_.start_line = line_;
        if (!record.complete) note(PassedOverKind::incomplete_start_record);
        return record.complete;
    }

    void check_sum(const Piece& piece, const RecordHeader& header) noexcept {
        if (!checksum_holds(piece, header)) note(PassedOverKind::bad_checksum);
    }

    void note(PassedOverKind kind) noexcept {
        if (!note_passed_over(reading_.passed_over, reading_.passed_over_lines, line_, kind)) out_of_memory_ = true;
    }

    HexReading& reading_;
    ImageBuilder& builder_;
    bool sse2_;                          // pairs are decoded on the SSE2 path (fast_paths.h)
    std::uint64_t line_ = 0;             // of the piece at hand
    bool at_line_start_ = true;          // the piece before ended its line
    bool end_stops_start_search_ = false;  // the End Of File record is the line ":00000001FF"
    hexfile::StartRecord start_;         // the last one taken
    bool out_of_memory_ = false;         // for the notes
};

StartAddress start_address_of(const hexfile::StartRecord& record) noexcept {
    if (!record.found) return {};
    return {record.type == record_type::start_segment_address ? StartKind::segment : StartKind::linear,
            record.address};
}

}  // namespace

ReadResult read_hex_lines(hexfile::LineSource& lines, HexReading& reading, std::uint64_t expected_bytes) noexcept {
    reading = HexReading{};
    if (lines.out_of_memory()) return ReadResult::out_of_memory;
    ImageBuilder builder;
    // A byte takes two characters: the data of the file fits in half its
    // size, so the store never grows on the way. Without that much memory
    // it grows as the data comes.
    if (expected_bytes > 0 && expected_bytes / 2 < heap::Array<std::uint8_t>::max_count())
        builder.reserve(static_cast<std::size_t>(expected_bytes / 2 + 1));
    HexPass pass(reading, builder);
    hexfile::AddressState state;
    const bool walked = hexfile::walk_records(
        lines, state,
        [&pass](const Piece& piece, const RecordHeader& header, std::uint32_t address) {
            pass.on_data(piece, header, address);
        },
        [&pass](const Piece& piece, const RecordHeader& header) { pass.on_record(piece, header); },
        [&pass](const Piece& piece) { pass.on_piece(piece); });
    reading.end_of_file = state.end_of_file;
    if (walked) pass.after_end(lines);
    // A read error leaves the rest of the file unknown, as for the library.
    if (!walked || lines.failed()) return ReadResult::cannot_read;
    if (pass.out_of_memory() || !builder.finish(reading.image, start_address_of(pass.start())))
        return ReadResult::out_of_memory;
    return ReadResult::ok;
}

ReadResult read_hex_file(const char* path, HexReading& reading) noexcept {
    return read_text_file(path, reading, read_hex_lines);
}

ReadResult read_hex_text(const char* text, std::size_t size, HexReading& reading) noexcept {
    reading = HexReading{};
    hexfile::LineSource lines(text, size, hexfile::system_line_ends());
    return read_hex_lines(lines, reading, size);
}

}  // namespace tarvek::image
