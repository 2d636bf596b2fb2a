#include "tools/cli/file_checksums.h"

namespace tarvek::cli {

bool checksums_from_image(const image::HexReading& reading) noexcept {
    // A record whose data ends early: at an invalid pair, or at the line's
    // end (which reads alike, but is not told apart here).
    for (const image::PassedOver& entry : reading.passed_over)
        if (entry.kind == image::PassedOverKind::data_cut_short) return false;
    return true;
}

image::RangeChecksums file_checksums(const HostLibrary& library, const std::string& path,
                                     const image::HexReading& reading, std::uint32_t first, std::uint32_t last) {
    if (checksums_from_image(reading)) return image::range_checksums(reading.image, first, last);
    return {library.readhexfilechecksum(path.c_str(), first, last),
            library.readhexfilechecksum32(path.c_str(), first, last)};
}

}  // namespace tarvek::cli
