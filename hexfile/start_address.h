// The start address that a HEX file records.
#pragma once

#include <cstdint>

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

}  // namespace tarvek::hexfile
