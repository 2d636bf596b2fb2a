// The start address that a HEX file records.
#pragma once

#include <cstdint>

#include "hexfile/line_source.h"
#include "hexfile/record.h"
#include "hexfile/result_codes.h"

namespace tarvek::hexfile {

struct StartAddressResult {
    HexResult code;
    std::uint32_t address;  // the value of the last start-address record, when code is HEXFILE_OK
};

// Scans the file up to the line ":00000001FF" (upper case) for records that
// begin with ":04000005" or ":04000003"; the last one wins. Its value is its
// four data pairs, most significant first, up to the first invalid one.
// HEXFILE_OPEN_FAILED when the file cannot be opened or read, HEXFILE_NO_DATA
// when no such record was found.
StartAddressResult read_start_address(const char* file_name) noexcept;

// The last start-address record among the pieces of `lines`, by the rule of
// read_start_address; the reader itself is built on it, and a tool that
// tells which record type the value came from uses it to agree exactly.
struct StartRecord {
    bool found = false;
    std::uint8_t type = 0;      // 0x05 or 0x03, when found
    std::uint32_t address = 0;  // its value, when found
    bool complete = false;      // all four value pairs are valid
};
StartRecord find_start_record(LineSource& lines) noexcept;

// The two tests of that rule on one piece, for a reader that looks at the
// pieces for more than the start address and must agree exactly: whether
// the scan stops at it, and the start record it is (not found when it is
// none).
bool ends_start_search(const Piece& piece) noexcept;
StartRecord start_record_in(const Piece& piece) noexcept;

}  // namespace tarvek::hexfile
