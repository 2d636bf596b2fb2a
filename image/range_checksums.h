// The library's two range checksums (readhexfilechecksum and
// readhexfilechecksum32) worked out from an image instead of from its file:
// the range cut into 64 KiB pieces as the library cuts it, a piece without a
// defined byte counting nothing, every undefined address of any other piece
// counting 0xFF, words counted from each piece's start and padded with 0xFF
// past its end.
//
// For an image read from a file, these are the library's own sums of that
// file unless a record holds an invalid pair before valid ones: its reads of
// one piece at a time store exactly the image's bytes of that piece, but a
// piece above such a pair takes the pairs past it (see hex_reading.h), so
// for such a file the library must be asked.
//
// Cost: one look at every defined byte in the range and at every segment,
// nothing for the blocks without data.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace tarvek::image {

struct RangeChecksums {
    std::uint32_t byte_sum;  // as readhexfilechecksum answers
    std::uint32_t word_sum;  // as readhexfilechecksum32 answers
};

// Over first..last inclusive; last below first in another 64 KiB block
// wraps through 0xFFFFFFFF, in the same block it counts nothing.
RangeChecksums range_checksums(const Image& image, std::uint32_t first, std::uint32_t last) noexcept;

}  // namespace tarvek::image
