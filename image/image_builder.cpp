#include "image/image_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvek::image {

bool ImageBuilder::reserve(std::size_t bytes, std::size_t runs) noexcept {
    if (bytes > heap::Array<std::uint8_t>::max_count() - bytes_.size()) return false;
    if (runs > heap::Array<Segment>::max_count() - runs_.size()) return false;
    return bytes_.reserve(bytes_.size() + bytes) && runs_.reserve(runs_.size() + runs);
}

std::uint8_t* ImageBuilder::room_slow(std::size_t count) noexcept {
    if (failed_) return nullptr;
    // A room of nothing is still a place to point at.
    std::uint8_t* const slots = count == 0 ? bytes_.append(1) : nullptr;
    if (slots == nullptr) {
        failed_ = true;
        return nullptr;
    }
    room_ = 1;
    return slots;
}

void ImageBuilder::commit_wrapping(std::uint32_t address, std::size_t stored, std::size_t offset) noexcept {
    const std::uint64_t below_top = largest_write - address;
    add_run(address, below_top, offset);
    add_run(0, stored - below_top, offset + static_cast<std::size_t>(below_top));
}

bool ImageBuilder::write(std::uint32_t address, const std::uint8_t* bytes, std::uint64_t count) noexcept {
    if (count == 0) return !failed_;
    if (count > largest_write || count > heap::Array<std::uint8_t>::max_count()) {
        failed_ = true;
        return false;
    }
    std::uint8_t* const slots = room(static_cast<std::size_t>(count));
    if (slots == nullptr) return false;
    std::memcpy(slots, bytes, static_cast<std::size_t>(count));
    commit(address, static_cast<std::size_t>(count));
    return !failed_;
}

bool ImageBuilder::write(const Image& image) noexcept {
    for (const Segment& segment : image)
        if (!write(segment.first, image.bytes(segment), segment.length())) return false;
    return true;
}

bool ImageBuilder::normalize(Image& image) noexcept {
    const std::size_t count = runs_.size();
    heap::Array<std::size_t> order(count);
    if (!order) return false;
    for (std::size_t index = 0; index < count; ++index) order[index] = index;
    const Segment* const runs = runs_.begin();
    std::sort(order.begin(), order.end(), [runs](std::size_t a, std::size_t b) {
        return runs[a].first != runs[b].first ? runs[a].first < runs[b].first : a < b;
    });
    // Runs that overlap or touch make one segment: the runs of a segment are
    // order[begin, end) when each begins no later than the ones before it end.
    const auto segment_end = [&](std::size_t begin, std::uint64_t& reach) {
        reach = runs[order[begin]].end();
        std::size_t end = begin + 1;
        while (end < count && runs[order[end]].first <= reach) {
            reach = std::max(reach, runs[order[end]].end());
            ++end;
        }
        return end;
    };
    std::size_t segments = 0;
    std::size_t total = 0;  // no more than the bytes written
    for (std::size_t begin = 0; begin < count;) {
        std::uint64_t reach = 0;
        const std::size_t end = segment_end(begin, reach);
        ++segments;
        total += static_cast<std::size_t>(reach - runs[order[begin]].first);
        begin = end;
    }
    heap::Vector<Segment> laid;
    heap::Vector<std::uint8_t> bytes;
    if (!laid.reserve(segments) || (total > 0 && bytes.append(total) == nullptr)) return false;
    std::size_t offset = 0;
    for (std::size_t begin = 0; begin < count;) {
        std::uint64_t reach = 0;
        const std::size_t end = segment_end(begin, reach);
        const std::uint32_t first = runs[order[begin]].first;
        // Later over earlier: the segment's runs in the order they came.
        std::sort(order.begin() + begin, order.begin() + end);
        for (std::size_t at = begin; at < end; ++at) {
            const Segment& run = runs[order[at]];
            std::memcpy(bytes.begin() + offset + (run.first - first), bytes_.begin() + run.offset,
                        static_cast<std::size_t>(run.length()));
        }
        laid.push_back({first, static_cast<std::uint32_t>(reach - 1), offset});
        offset += static_cast<std::size_t>(reach - first);
        begin = end;
    }
    image.segments_ = std::move(laid);
    image.bytes_ = std::move(bytes);
    return true;
}

bool ImageBuilder::finish(Image& image, const StartAddress& start) noexcept {
    bool made = !failed_;
    if (made && in_order_) {
        image.segments_ = std::move(runs_);
        image.bytes_ = std::move(bytes_);
    } else if (made) {
        made = normalize(image);
    }
    if (made) image.start_ = start;
    runs_.release();
    bytes_.release();
    room_ = 0;
    in_order_ = true;
    failed_ = false;
    return made;
}

}  // namespace tarvek::image
