// Edits of an image, each a pure function from one image to a new one (or
// to several): the input is left as it is and the output keeps the
// input's start address as it stands, so that an edit never drops a start
// record nor moves one the user did not ask to move.
//
// Cost: every edit walks the input's segments once, finding where a range
// begins by binary search, and copies each byte it keeps once; split costs
// that for each part, over the segments the part reaches only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"
#include "platform/heap.h"

namespace tarvek::image {

// The addresses first .. last, both included; first <= last.
struct AddressRange {
    std::uint32_t first;
    std::uint32_t last;

    std::uint64_t length() const noexcept { return std::uint64_t{last} - first + 1; }
};

enum class EditResult : std::uint8_t {
    ok,
    out_of_memory,
    outside_address_space,  // data would leave 0 .. 0xFFFFFFFF (offset, patch)
    bad_range,              // a range whose first address is above its last, or no range at all
};

// Every address of range that the input does not define gets value; the
// defined ones keep theirs.
EditResult fill_gaps(const Image& input, AddressRange range, std::uint8_t value, Image& output) noexcept;

// Only the addresses within one of ranges[0 .. count) (in any order; they
// may overlap).
EditResult crop(const Image& input, const AddressRange* ranges, std::size_t count, Image& output) noexcept;

// Every address but those within one of ranges[0 .. count).
EditResult exclude(const Image& input, const AddressRange* ranges, std::size_t count, Image& output) noexcept;

// Every byte moved by delta addresses; refused, with output left empty,
// when a byte would land below 0 or above 0xFFFFFFFF. The start address is
// the input's, unmoved: a start record is the program's, not the layout's.
EditResult offset(const Image& input, std::int64_t delta, Image& output) noexcept;

// bytes[0 .. count) written at address, address + 1, ..., over the values
// there and defining the ones that were not; refused when they would reach
// past 0xFFFFFFFF.
EditResult patch(const Image& input, std::uint32_t address, const std::uint8_t* bytes, std::uint64_t count,
                 Image& output) noexcept;

// The blocks of size addresses, aligned to multiples of size from address
// 0, that hold at least one defined address of image, in rising order:
// the parts of a split by size. size 0 is a bad range.
EditResult blocks_holding_data(const Image& image, std::uint64_t size, heap::Vector<AddressRange>& blocks) noexcept;

// One part of a split: the addresses of input within range. The same as a
// crop to that one range; the split's caller names each part's file.
EditResult split_part(const Image& input, AddressRange range, Image& part) noexcept;

}  // namespace tarvek::image
