// The library's two range checksums of a HEX file that a command has read
// into the image model. When the reading took every line whole, the image
// gives them (image/range_checksums.h: the same sums, without reading the
// file again for each); a file with lines passed over or taken in part is
// left to the library, whose reads of one piece at a time may take such a
// line otherwise than a read of the whole file does.
#pragma once

#include <cstdint>
#include <string>

#include "image/hex_reading.h"
#include "image/range_checksums.h"
#include "tools/host_library.h"

namespace tarvek::cli {

// Whether file_checksums works the sums out from the reading's image.
bool checksums_from_image(const image::HexReading& reading) noexcept;

image::RangeChecksums file_checksums(const HostLibrary& library, const std::string& path,
                                     const image::HexReading& reading, std::uint32_t first, std::uint32_t last);

}  // namespace tarvek::cli
