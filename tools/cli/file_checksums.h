// The library's two range checksums of a HEX file that a command has read
// into the image model. The image gives them (image/range_checksums.h: the
// same sums, without reading the file again for each) unless a record of
// the file holds an invalid pair before valid ones: the library's read of
// one 64 KiB piece above that pair takes the pairs past it, which a read
// from below, and so the image, does not (image/hex_reading.h). Such a file
// is left to the library. Every other line the reading passes over or takes
// in part (a wrong checksum, a stray line, a line cut short) is read alike
// by both: fuzz/image_checksums_fuzzer.cpp holds the two against each
// other on any such file.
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
