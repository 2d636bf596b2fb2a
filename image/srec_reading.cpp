#include "image/srec_reading.h"

#include <algorithm>

#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/pair_decode.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record.h"
#include "image/image_builder.h"

namespace tarvek::image {

using hexfile::Piece;

const char* kind_name(SrecProblemKind kind) noexcept {
    switch (kind) {
        case SrecProblemKind::no_start_code: return "no_start_code";
        case SrecProblemKind::bad_header: return "bad_header";
        case SrecProblemKind::long_line: return "long_line";
        case SrecProblemKind::reserved_type: return "reserved_type";
        case SrecProblemKind::data_cut_short: return "data_cut_short";
        case SrecProblemKind::bad_checksum: return "bad_checksum";
        case SrecProblemKind::extra_characters: return "extra_characters";
        case SrecProblemKind::wrong_count: return "wrong_count";
        case SrecProblemKind::after_termination: return "after_termination";
    }
    return "";
}

const char* kind_reason(SrecProblemKind kind) noexcept {
    switch (kind) {
        case SrecProblemKind::no_start_code: return "no start code 'S'";
        case SrecProblemKind::bad_header: return "the record type, byte count or address is cut short or not hex digits";
        case SrecProblemKind::long_line: return "longer than 2047 characters, read in pieces";
        case SrecProblemKind::reserved_type: return "the reserved record type S4";
        case SrecProblemKind::data_cut_short: return "the data ends before the byte count";
        case SrecProblemKind::bad_checksum: return "the checksum is wrong or missing";
        case SrecProblemKind::extra_characters: return "characters after the checksum";
        case SrecProblemKind::wrong_count: return "a record count that disagrees with the data records before it";
        case SrecProblemKind::after_termination: return "after the termination record (S7, S8, S9)";
    }
    return "";
}

std::uint64_t SrecReading::records() const noexcept {
    std::uint64_t total = 0;
    for (const std::uint64_t count : record_counts) total += count;
    return total;
}

namespace {

constexpr std::size_t type_position = 1;
constexpr std::size_t count_position = 2;
constexpr std::size_t address_position = 4;

// Bytes of the address field by record type; 0 for S4, which has none defined.
constexpr std::size_t address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// The characters of a piece before its line break.
std::size_t content_length(const Piece& piece) noexcept {
    std::size_t length = piece.length;
    if (length > 0 && piece.text[length - 1] == '\n') --length;
    if (length > 0 && piece.text[length - 1] == '\r') --length;
    return length;
}

bool only_blanks(const char* text, std::size_t length) noexcept {
    return std::all_of(text, text + length, [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

class SrecPass {
public:
    SrecPass(SrecReading& reading, ImageBuilder& builder) noexcept
        : reading_(reading), builder_(builder), sse2_(hexfile::sse2_paths_enabled()) {}

    void on_piece(const Piece& piece) noexcept {
        const bool continued = !at_line_start_;
        if (!continued) ++line_;
        at_line_start_ = piece.length > 0 && piece.text[piece.length - 1] == '\n';
        reading_.lines = line_;
        const std::size_t length = content_length(piece);
        if (only_blanks(piece.text, length)) return;
        if (continued) return note(SrecProblemKind::long_line);
        if (reading_.termination_type != 0) return note(SrecProblemKind::after_termination);
        if (piece.text[0] != 'S') return note(SrecProblemKind::no_start_code);
        on_record({piece.text, length});
    }

    bool out_of_memory() const noexcept { return out_of_memory_ || builder_.failed(); }
    std::uint32_t start() const noexcept { return start_; }

private:
    // A line without its line break.
    void on_record(const Piece& line) noexcept {
        const char type_digit = line.length > type_position ? line.text[type_position] : '\0';
        if (type_digit < '0' || type_digit > '9') return note(SrecProblemKind::bad_header);
        const int type = type_digit - '0';
        const int count = hexfile::pair_at(line, count_position);
        if (count == hexfile::invalid_pair) return note(SrecProblemKind::bad_header);
        if (type == 4) {
            ++reading_.record_counts[4];
            return note(SrecProblemKind::reserved_type);
        }
        const std::size_t address_size = address_bytes[type];
        if (static_cast<std::size_t>(count) < address_size + 1) return note(SrecProblemKind::bad_header);
        std::uint32_t address = 0;
        std::uint32_t sum = static_cast<std::uint32_t>(count);
        for (std::size_t index = 0; index < address_size; ++index) {
            const int value = hexfile::pair_at(line, address_position + 2 * index);
            if (value == hexfile::invalid_pair) return note(SrecProblemKind::bad_header);
            address = address << 8 | static_cast<std::uint32_t>(value);
            sum += static_cast<std::uint32_t>(value);
        }
        ++reading_.record_counts[type];
        const std::size_t data_position = address_position + 2 * address_size;
        const auto data_count = static_cast<std::uint32_t>(static_cast<std::size_t>(count) - address_size - 1);
        const std::size_t on_line = line.length > data_position ? (line.length - data_position) / 2 : 0;
        const auto readable = static_cast<std::uint32_t>(std::min<std::size_t>(on_line, data_count));
        const auto* text = reinterpret_cast<const unsigned char*>(line.text) + data_position;

        std::uint32_t stored = 0;
        if (type >= 1 && type <= 3) {
            if (data_count > 0) {
                std::uint8_t* const bytes = builder_.room(data_count);
                if (bytes == nullptr) return;
                stored = hexfile::decode_pairs_summed(text, readable, bytes, sum, sse2_);
                builder_.commit(address, stored);
            }
        } else {
            std::uint8_t field[255];
            stored = hexfile::decode_pairs_summed(text, readable, field, sum, sse2_);
            if (type == 0 && !reading_.has_header) keep_header(field, stored);
        }
        if (stored < data_count) {
            note(SrecProblemKind::data_cut_short);
        } else {
            const std::size_t checksum_position = data_position + 2 * std::size_t{data_count};
            const int checksum = hexfile::pair_at(line, checksum_position);
            if (checksum == hexfile::invalid_pair || ((sum + static_cast<std::uint32_t>(checksum)) & 0xFF) != 0xFF)
                note(SrecProblemKind::bad_checksum);
            else if (!only_blanks(line.text + checksum_position + 2, line.length - checksum_position - 2))
                note(SrecProblemKind::extra_characters);
        }

        if (type == 5 || type == 6) {
            // The count record counts the data records before it, itself
            // and the header not among them.
            if (address != reading_.data_records()) note(SrecProblemKind::wrong_count);
        } else if (type >= 7) {
            start_ = address;
            reading_.termination_type = static_cast<std::uint8_t>(type);
            reading_.termination_line = line_;
        }
    }

    void keep_header(const std::uint8_t* bytes, std::size_t count) noexcept {
        reading_.has_header = true;
        std::uint8_t* const slots = count == 0 ? nullptr : reading_.header.append(count);
        if (count > 0 && slots == nullptr) {
            out_of_memory_ = true;
            return;
        }
        std::copy(bytes, bytes + count, slots);
    }

    void note(SrecProblemKind kind) noexcept {
        heap::Vector<SrecPassedOver>& notes = reading_.passed_over;
        if (!notes.empty()) {
            SrecPassedOver& last = notes[notes.size() - 1];
            if (last.kind == kind && last.line + last.lines - 1 == line_) return;  // this line again
            if (last.kind == kind && last.line + last.lines == line_) {
                ++last.lines;
                ++reading_.passed_over_lines;
                return;
            }
        }
        if (!notes.push_back({line_, 1, kind})) {
            out_of_memory_ = true;
            return;
        }
        ++reading_.passed_over_lines;
    }

    SrecReading& reading_;
    ImageBuilder& builder_;
    bool sse2_;
    std::uint64_t line_ = 0;      // of the piece at hand
    bool at_line_start_ = true;   // the piece before ended its line
    std::uint32_t start_ = 0;     // of the termination record
    bool out_of_memory_ = false;  // for the notes and the header
};

}  // namespace

ReadResult read_srec_lines(hexfile::LineSource& lines, SrecReading& reading, std::uint64_t expected_bytes) noexcept {
    reading = SrecReading{};
    if (lines.out_of_memory()) return ReadResult::out_of_memory;
    ImageBuilder builder;
    // A byte takes two characters, and a record some more.
    if (expected_bytes > 0 && expected_bytes / 2 < heap::Array<std::uint8_t>::max_count())
        builder.reserve(static_cast<std::size_t>(expected_bytes / 2 + 1));
    SrecPass pass(reading, builder);
    Piece piece{};
    while (lines.next(piece)) pass.on_piece(piece);
    if (lines.failed()) return ReadResult::cannot_read;
    const StartAddress start = reading.termination_type != 0 ? StartAddress::linear(pass.start()) : StartAddress{};
    if (pass.out_of_memory() || !builder.finish(reading.image, start)) return ReadResult::out_of_memory;
    return ReadResult::ok;
}

ReadResult read_srec_file(const char* path, SrecReading& reading) noexcept {
    reading = SrecReading{};
    if (path == nullptr || path[0] == '\0') return ReadResult::cannot_open;
    hexfile::File file = hexfile::File::for_reading(path);
    if (!file.is_open()) return ReadResult::cannot_open;
    hexfile::LineSource lines(file, hexfile::system_line_ends(), hexfile::LineSource::no_limit,
                              hexfile::block_size_for(file));
    const std::int64_t size = file.opened_size();
    return read_srec_lines(lines, reading, size > 0 ? static_cast<std::uint64_t>(size) : 0);
}

}  // namespace tarvek::image
