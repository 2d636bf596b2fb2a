// Reading an Intel HEX file into an image exactly as the library reads it,
// in one pass with the library's own line source, record walk and pair
// rule: the defined addresses and their values are those that
// readhexfiletobuffer stores over the whole address space (both bases
// added, modulo 2^32, later data over earlier), the start address is the
// record readhexfilestartaddress takes, with its type. Beside the image,
// what the reading passed over or took only in part, line by line, and
// whether an End Of File record ended the records.
//
// One difference is the library's and stays: a window of
// readhexfiletobuffer that begins after an invalid pair of a record reads
// the record's pairs past it, which a read from below (and the image) does
// not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/line_source.h"
#include "platform/heap.h"
#include "image/image.h"

namespace tarvek::image {

// Why the reading passed over a line, or took it only in part.
enum class PassedOverKind : std::uint8_t {
    no_start_code,            // not blank, and not beginning with ':'
    bad_header,               // the record header is cut short or holds a character that is no digit
    long_line,                // over 2047 characters: the rest is read as lines of its own
    unknown_record_type,      // a type above 05, which the reader passes over
    bad_address_record,       // an extended address record without a valid value: the base stays
    data_cut_short,           // the data pairs end before the byte count: only those before are taken
    bad_checksum,             // the checksum is wrong or missing; the record is taken as it is
    unread_start_record,      // type 03 or 05, but not ":04000003"/":04000005": not taken as the start address
    incomplete_start_record,  // fewer than four valid value pairs: the value is made of those before
    after_end_of_file,        // after the End Of File record, where the reader stops
};

// A fixed word for scripts ("bad_checksum") and a short reason for people.
const char* kind_name(PassedOverKind kind) noexcept;
const char* kind_reason(PassedOverKind kind) noexcept;

// Lines in a row passed over for the same reason count as one entry.
struct PassedOver {
    std::uint64_t line;   // 1-based, of the first of them
    std::uint64_t lines;  // how many in a row, at least 1
    PassedOverKind kind;
};

struct HexReading {
    Image image;
    heap::Vector<PassedOver> passed_over;  // in line order
    std::uint64_t passed_over_lines = 0;   // the sum of their lines
    std::uint64_t lines = 0;               // in the file
    bool end_of_file = false;              // an End Of File record ended the records
    std::uint64_t end_of_file_line = 0;    // its line, when there is one
    std::uint64_t start_line = 0;          // of the start record taken, 0 when none
    // Records with a valid header by type, up to the End Of File record.
    std::uint64_t record_counts[256] = {};

    std::uint64_t records() const noexcept;
};

enum class ReadResult {
    ok,
    cannot_open,    // no such file, or not a regular one
    cannot_read,    // a read failed before the end: what follows is unknown
    out_of_memory,
};

// Reads the file at path as the library's exports open and read it.
ReadResult read_hex_file(const char* path, HexReading& reading) noexcept;

// Reads the `size` characters at `text` as read_hex_file reads a file
// that holds them, on this system.
ReadResult read_hex_text(const char* text, std::size_t size, HexReading& reading) noexcept;

// Reads the pieces of `lines` from where they stand; expected_bytes (the
// file's size, or 0) sizes the image's store once, as the data takes at
// most half the characters.
ReadResult read_hex_lines(hexfile::LineSource& lines, HexReading& reading, std::uint64_t expected_bytes = 0) noexcept;

}  // namespace tarvek::image
