// Reading a Motorola S-record file into an image, leniently as the HEX
// reader reads (image/hex_reading.h), with the library's own line source
// and pair rule: data records (S1, S2, S3) are taken as they stand, a
// wrong checksum included, and what the reading passed over or took only in
// part is noted line by line. The start address of the termination record
// (S7, S8 or S9) is a linear one, the header record's (S0) bytes are kept,
// and each count record (S5, S6) is held against the data records before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/line_source.h"
#include "image/hex_reading.h"
#include "image/image.h"
#include "platform/heap.h"

namespace tarvek::image {

// Why the reading passed over a line, or took it only in part.
enum class SrecProblemKind : std::uint8_t {
    no_start_code,      // not blank, and not beginning with 'S'
    bad_header,         // no type digit, or the byte count or address is cut short, not digits, or too small
    long_line,          // over 2047 characters: the rest is read as lines of its own
    reserved_type,      // S4, which no writer makes: passed over
    data_cut_short,     // the data pairs end before the byte count: only those before are taken
    bad_checksum,       // the checksum is wrong or missing; the record is taken as it is
    extra_characters,   // characters after the checksum
    wrong_count,        // a count record (S5, S6) that disagrees with the data records before it
    after_termination,  // after the termination record (S7, S8, S9), where the reading stops
};

// A fixed word for scripts ("bad_checksum") and a short reason for people.
const char* kind_name(SrecProblemKind kind) noexcept;
const char* kind_reason(SrecProblemKind kind) noexcept;

// Lines in a row passed over for the same reason count as one entry.
struct SrecPassedOver {
    std::uint64_t line;   // 1-based, of the first of them
    std::uint64_t lines;  // how many in a row, at least 1
    SrecProblemKind kind;
};

struct SrecReading {
    Image image;                               // its start address linear, from the termination record
    heap::Vector<SrecPassedOver> passed_over;  // in line order
    std::uint64_t passed_over_lines = 0;       // the sum of their lines
    std::uint64_t lines = 0;                   // in the file
    bool has_header = false;                   // an S0 record was read
    heap::Vector<std::uint8_t> header;         // the data bytes of the first S0 record
    std::uint8_t termination_type = 0;         // 7, 8 or 9 for the record that ended the data; 0 for none
    std::uint64_t termination_line = 0;
    // Records with a valid header by type (S0 .. S9), up to the termination record.
    std::uint64_t record_counts[10] = {};

    std::uint64_t records() const noexcept;
    std::uint64_t data_records() const noexcept { return record_counts[1] + record_counts[2] + record_counts[3]; }
};

// Reads the pieces of `lines` from where they stand; expected_bytes (the
// file's size, or 0) sizes the image's store once.
ReadResult read_srec_lines(hexfile::LineSource& lines, SrecReading& reading, std::uint64_t expected_bytes = 0) noexcept;

// Reads the file at path as the library's exports open files.
ReadResult read_srec_file(const char* path, SrecReading& reading) noexcept;

}  // namespace tarvek::image
