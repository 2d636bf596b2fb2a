#include "image/image.h"

#include <algorithm>
#include <cstring>

namespace tarvek::image {

std::uint64_t Image::defined_count() const noexcept {
    std::uint64_t count = 0;
    for (const Segment& segment : *this) count += segment.length();
    return count;
}

std::size_t Image::first_reaching(std::uint32_t address) const noexcept {
    const Segment* found = std::partition_point(
        begin(), end(), [address](const Segment& segment) { return segment.end() <= address; });
    return static_cast<std::size_t>(found - begin());
}

std::size_t Image::find(std::uint32_t address) const noexcept {
    const std::size_t index = first_reaching(address);
    return index < segment_count() && segments_[index].first <= address ? index : no_segment;
}

bool Image::at(std::uint32_t address, std::uint8_t& value) const noexcept {
    const std::size_t index = find(address);
    if (index == no_segment) return false;
    value = bytes(segments_[index])[address - segments_[index].first];
    return true;
}

void Image::copy_out(std::uint32_t first, std::uint64_t length, std::uint8_t* out, std::uint8_t fill) const noexcept {
    const std::uint64_t end_address = std::uint64_t{first} + length;
    std::uint64_t at_address = first;
    for (std::size_t index = first_reaching(first); index < segment_count() && at_address < end_address; ++index) {
        const Segment& segment = segments_[index];
        if (segment.first >= end_address) break;
        const std::uint64_t from = std::max<std::uint64_t>(segment.first, at_address);
        const std::uint64_t to = std::min(segment.end(), end_address);
        std::memset(out + (at_address - first), fill, static_cast<std::size_t>(from - at_address));
        std::memcpy(out + (from - first), bytes(segment) + (from - segment.first), static_cast<std::size_t>(to - from));
        at_address = to;
    }
    std::memset(out + (at_address - first), fill, static_cast<std::size_t>(end_address - at_address));
}

bool operator==(const Image& first, const Image& second) noexcept {
    if (first.start() != second.start() || first.segment_count() != second.segment_count()) return false;
    for (std::size_t index = 0; index < first.segment_count(); ++index) {
        const Segment& a = first.segment(index);
        const Segment& b = second.segment(index);
        if (a.first != b.first || a.last != b.last) return false;
        if (std::memcmp(first.bytes(a), second.bytes(b), static_cast<std::size_t>(a.length())) != 0) return false;
    }
    return true;
}

}  // namespace tarvek::image
