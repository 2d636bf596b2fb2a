#include "tools/cli/hex_verify.h"

#include <algorithm>
#include <cstdio>

#include "hexfile/record_walk.h"
#include "tools/cli/hex_lines.h"
#include "tools/cli/hex_scan.h"
#include "tools/cli/report.h"

namespace tarvek::cli {

using hexfile::Piece;
using hexfile::RecordHeader;

std::size_t Verification::count(Severity severity) const {
    return static_cast<std::size_t>(std::count_if(
        problems.begin(), problems.end(), [severity](const Problem& problem) { return problem.severity == severity; }));
}

namespace {

std::string byte_text(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// A character as a message shows it: printable ones quoted, others by code.
std::string character_text(char character) {
    const auto code = static_cast<unsigned char>(character);
    if (code >= 0x20 && code < 0x7F) return std::string("'") + character + "'";
    return "byte " + byte_text(code);
}

bool is_digit(char character) {
    // The index goes through unsigned char so that bytes from 0x80 up cannot become a negative
    // index.
    return hexfile::digit_table[static_cast<unsigned char>(character)] != hexfile::not_a_digit;
}

// The data bytes each record type has; -1 for any number.
int data_bytes_of_type(std::uint8_t type) {
    switch (type) {
        case hexfile::record_type::data: return -1;
        case hexfile::record_type::end_of_file: return 0;
        case hexfile::record_type::extended_segment_address: return 2;
        case hexfile::record_type::start_segment_address: return 4;
        case hexfile::record_type::extended_linear_address: return 2;
        case hexfile::record_type::start_linear_address: return 4;
        default: return -2;  // not a type the format has
    }
}

// The checks of one whole line (its text without the line break) that the
// reader sees as one piece; at most one problem per line, the first that
// makes the rest meaningless.
class LineChecker {
public:
    explicit LineChecker(std::vector<Problem>& problems) : problems_(problems) {}

    // The order of the checks matters: each relies on what the earlier ones proved, so the
    // checksum is computed only on a line of the right length made up of digits. Line numbers and
    // the end state come from the caller, as the checker keeps nothing between lines but the
    // problem list.
    void check(const std::string& text, std::uint64_t line, bool after_end_of_file, std::uint64_t end_line) {
        if (text.empty()) return;  // blank lines carry nothing, strict or not
        if (after_end_of_file) {
            add(line, Severity::error, "after_end_of_file",
                "after the End Of File record on line " + std::to_string(end_line) + ", where the reader stops");
            return;
        }
        if (text[0] != ':') {
            add(line, Severity::error, "no_start_code", "no start code ':' (the reader passes over the line)");
            return;
        }
        const Piece piece{text.data(), text.size()};
        const std::optional<RecordHeader> header = hexfile::parse_header(piece);
        if (!header) {
            // parse_header gives no reason for refusing a line, so the header's characters are
            // gone through again to find the first that is missing or no digit. Position 0 is the
            // start code, already checked.
            for (std::size_t position = 1; position < hexfile::data_position; ++position) {
                if (position >= text.size()) {
                    add(line, Severity::error, "truncated",
                        "the line ends inside the record header (the reader passes over it)");
                    return;
                }
                if (!is_digit(text[position])) {
                    add(line, Severity::error, "invalid_digit",
                        "invalid digit " + character_text(text[position]) + " at column " +
                            std::to_string(position + 1) + " of the header (the reader passes over the record)");
                    return;
                }
            }
            return;
        }
        for (std::size_t position = hexfile::data_position; position < text.size(); ++position) {
            if (!is_digit(text[position])) {
                add(line, Severity::error, "invalid_digit",
                    "invalid digit " + character_text(text[position]) + " at column " + std::to_string(position + 1));
                return;
            }
        }
        // Start code and header, two digits for each data byte, two for the checksum: with 16 data
        // bytes that is 9 + 32 + 2 = 43 characters.
        const std::size_t expected = hexfile::data_position + 2 * std::size_t{header->byte_count} + 2;
        if (text.size() != expected) {
            add(line, Severity::error, "byte_count",
                "byte count " + byte_text(header->byte_count) + " wants " + std::to_string(expected) +
                    " characters, the line has " + std::to_string(text.size()));
            return;
        }
        unsigned sum = 0;
        // Adds every pair but the last, which is the checksum: with 43 characters the positions
        // run from 1 to 39 and the checksum stands at 41.
        for (std::size_t position = 1; position + 2 < expected; position += 2)
            sum += static_cast<unsigned>(hexfile::pair_at(piece, position));
        const unsigned stored = static_cast<unsigned>(hexfile::pair_at(piece, expected - 2));
        // The two's complement of the sum's low byte, so all bytes of a good record add up to 0
        // modulo 256. The End Of File record :00000001FF has the sum 1 and wants 0xFF; the outer
        // mask turns 0x100 into 0 when the low byte is 0.
        const unsigned wanted = (0x100 - (sum & 0xFF)) & 0xFF;
        if (stored != wanted) {
            add(line, Severity::error, "checksum",
                "checksum " + byte_text(stored) + ", the record's bytes want " + byte_text(wanted));
            return;
        }
        const int data_bytes = data_bytes_of_type(header->type);
        if (data_bytes == -2) {
            add(line, Severity::error, "record_type",
                "record type " + byte_text(header->type) + " is not one of 00..05 (the reader passes over it)");
        } else if (data_bytes >= 0 && header->byte_count != data_bytes) {
            add(line, Severity::error, "record_type",
                "a type " + byte_text(header->type) + " record has " + std::to_string(data_bytes) +
                    " data bytes, this one " + std::to_string(header->byte_count));
        }
    }

    // Public because verify_hex_file reports through it as well. Only the pointer to kind is kept,
    // so the text must outlive the problems, as a string literal does.
    void add(std::uint64_t line, Severity severity, const char* kind, std::string message) {
        problems_.push_back({line, severity, kind, std::move(message)});
    }

private:
    std::vector<Problem>& problems_;
};

// A run of stored addresses and the line of the record that stores it.
struct LineRun {
    Segment run;
    std::uint64_t line;
};

// Data that a later record stores again: the later line is reported, with
// the earlier one it overwrites.
void add_overlaps(std::vector<LineRun> runs, std::vector<Problem>& problems) {
    // Rising start addresses let one sweep find the overlaps; equal starts go by line so that the
    // order is fixed.
    std::sort(runs.begin(), runs.end(), [](const LineRun& a, const LineRun& b) {
        return a.run.first != b.run.first ? a.run.first < b.run.first : a.line < b.line;
    });
    const LineRun* reaching = nullptr;  // of the runs so far, the one that reaches highest
    for (const LineRun& current : runs) {
        if (reaching != nullptr && current.run.first <= reaching->run.last) {
            const std::uint32_t last = std::min(current.run.last, reaching->run.last);
            const std::uint64_t later = std::max(current.line, reaching->line);
            const std::uint64_t earlier = std::min(current.line, reaching->line);
            problems.push_back({later, Severity::error, "overlap",
                                "data at " + hex32(current.run.first) + ".." + hex32(last) +
                                    " is stored by line " + std::to_string(earlier) + " too (the later line wins)"});
        }
        if (reaching == nullptr || current.run.last > reaching->run.last) reaching = &current;
    }
}

// The length of the line break that ends a piece.
std::size_t line_break_length(const Piece& piece) {
    if (piece.length == 0 || piece.text[piece.length - 1] != '\n') return 0;
    return piece.length >= 2 && piece.text[piece.length - 2] == '\r' ? 2 : 1;
}

}  // namespace

bool verify_hex_file(const std::string& path, Verification& verification, std::string& error) {
    verification = Verification{};
    std::vector<Problem>& problems = verification.problems;
    LineChecker checker(problems);

    // Pass 1: every line, as the line source cuts it, checked strictly; and
    // the line of each record that the record walk will see, in its order.
    std::vector<std::uint64_t> record_lines;
    bool walk_ended = false;  // the walk has read its End Of File record
    std::uint64_t end_line = 0;
    const bool checked = over_lines(path, error, [&](hexfile::LineSource& lines) {
        std::uint64_t line_number = 0;
        std::string line_text;  // the line's first piece
        std::uint64_t line_length = 0;
        std::size_t break_length = 0;  // of the line's last piece
        bool line_split = false;
        bool line_after_end = false;
        const auto finish_line = [&] {
            if (line_number == 0) return;
            if (line_split) {
                checker.add(line_number, Severity::error, "long_line",
                            std::to_string(line_length - break_length) +
                                " characters: the reader reads it in pieces of at most " +
                                std::to_string(hexfile::longest_piece) + ", each as a line of its own");
                return;
            }
            line_text.resize(line_text.size() - break_length);
            checker.check(line_text, line_number, line_after_end, end_line);
        };
        Piece piece{};
        for (bool starts_line = lines.at_line_start(); lines.next(piece); starts_line = lines.at_line_start()) {
            if (starts_line) {
                finish_line();
                ++line_number;
                line_text.assign(piece.text, piece.length);
                line_length = 0;
                line_split = false;
                line_after_end = walk_ended;
            } else {
                line_split = true;
            }
            line_length += piece.length;
            break_length = line_break_length(piece);
            if (walk_ended) continue;
            if (const std::optional<RecordHeader> header = hexfile::parse_header(piece)) {
                record_lines.push_back(line_number);
                if (header->type == hexfile::record_type::end_of_file) {
                    walk_ended = true;
                    end_line = line_number;
                }
            }
        }
        finish_line();
        verification.lines = line_number;
    });
    if (!checked) return false;
    verification.records = record_lines.size();
    if (!walk_ended)
        checker.add(verification.lines + 1, Severity::warning, "no_end_of_file",
                    "no End Of File record (the reader takes the file's end for it)");

    // Pass 2: the addresses, by the record walk itself, for data stored twice.
    std::vector<LineRun> runs;
    bool walked = false;
    const bool read = over_lines(path, error, [&](hexfile::LineSource& lines) {
        std::vector<Segment> record_runs;
        std::size_t records_seen = 0;
        hexfile::AddressState state;
        walked = hexfile::walk_records(
            lines, state,
            [&](const Piece& data, const RecordHeader& header, std::uint32_t address) {
                record_runs.clear();
                add_stored_run(data, header, address, record_runs);
                // Both passes cut the same pieces, so the walk's records are
                // those of pass 1, in the same order.
                const std::uint64_t line = records_seen <= record_lines.size() ? record_lines[records_seen - 1] : 0;
                for (const Segment& run : record_runs) runs.push_back({run, line});
            },
            [&](const Piece&, const RecordHeader&) { ++records_seen; });
    });
    if (!read || !walked) {
        if (error.empty()) error = path + ": cannot be read to its end";
        return false;
    }
    add_overlaps(std::move(runs), problems);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return true;
}

}  // namespace tarvek::cli
