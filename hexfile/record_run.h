// A run of full data records of one image, all under the same upper linear
// bits: nearly all that the writer writes, formatted in one call rather
// than one call a record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/record.h"

namespace tarvek::hexfile {

// Writes the data records of bytes[0, 16 * records), 16 bytes each, the
// first at load_offset, leaving out every record made only of `fill`, and
// returns the characters written. The load offsets stay in one segment
// (load_offset + 16 * (records - 1) <= 0xFFFF); out has room for
// records * longest_written_line characters. `sse2` picks the SSE2 path
// (see fast_paths.h); both write the same text.
std::size_t format_full_records(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                                std::size_t records, std::uint8_t fill, LineEnd line_end,
                                bool sse2) noexcept;

// The same for every record, whatever its bytes: for an image whose
// defined bytes are all to be written.
std::size_t format_every_full_record(char* out, std::uint16_t load_offset, const std::uint8_t* bytes,
                                     std::size_t records, LineEnd line_end, bool sse2) noexcept;

// The scalar and SSE2 paths themselves, for tests that compare them.
std::size_t format_full_records_scalar(char* out, std::uint16_t load_offset,
                                       const std::uint8_t* bytes, std::size_t records,
                                       std::uint8_t fill, LineEnd line_end) noexcept;
std::size_t format_full_records_sse2(char* out, std::uint16_t load_offset,
                                     const std::uint8_t* bytes, std::size_t records,
                                     std::uint8_t fill, LineEnd line_end) noexcept;

}  // namespace tarvek::hexfile
