// Appending a memory image and a start address to a HEX file.
#pragma once

#include <cstdint>

#include "hexfile/record.h"

namespace tarvek::hexfile {

// The line end of written records: CR LF where files are text files
// (Windows), LF elsewhere.
LineEnd written_line_end() noexcept;

// Appends data records for buffer over start..end by the record rule
// (16-byte records cut from start; a last stretch of 1..14 bytes ends at
// end - 1, one of 15 takes the byte at end too), leaving out records made
// only of the fill byte. True on success; false when nothing could be
// appended or a write, the flush or the close failed.
bool append_image(const char* file_name, const std::uint8_t* buffer, std::uint32_t start,
                  std::uint32_t end, std::uint8_t fill) noexcept;

// Appends a Start Linear Address record. True on success.
bool append_start_address(const char* file_name, std::uint32_t address) noexcept;

}  // namespace tarvek::hexfile
