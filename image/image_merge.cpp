#include "image/image_merge.h"

#include <algorithm>
#include <cstring>

#include "image/image_builder.h"

namespace tarvek::image {

namespace {

// Later writes over earlier ones: in input order the latest input's values
// stand, in the reverse order the earliest one's.
bool lay_over(const Image* const* inputs, std::size_t count, bool earliest_wins, Image& merged) noexcept {
    ImageBuilder builder;
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < count; ++index) total += inputs[index]->defined_count();
    // Only a hint: a failed reservation leaves the store to grow as it goes.
    if (total <= ImageBuilder::largest_write) builder.reserve(static_cast<std::size_t>(total));
    for (std::size_t step = 0; step < count; ++step) {
        const Image& input = *inputs[earliest_wins ? count - 1 - step : step];
        if (!builder.write(input)) return false;
    }
    return builder.finish(merged);
}

// Where input defines an address with another value than merged (which
// defines every address the input does): how many, and the lowest.
struct Mismatches {
    std::uint64_t count = 0;
    std::uint32_t lowest = 0;
};

Mismatches mismatches(const Image& input, const Image& merged) noexcept {
    Mismatches found;
    for (const Segment& segment : input) {
        // Merged segments are maximal runs, so one holds the whole input segment.
        const Segment& holder = merged.segment(merged.first_reaching(segment.first));
        const std::uint8_t* const ours = input.bytes(segment);
        const std::uint8_t* const theirs = merged.bytes(holder) + (segment.first - holder.first);
        const auto length = static_cast<std::size_t>(segment.length());
        if (std::memcmp(ours, theirs, length) == 0) continue;
        for (std::size_t index = 0; index < length; ++index) {
            if (ours[index] == theirs[index]) continue;
            if (found.count++ == 0) found.lowest = static_cast<std::uint32_t>(segment.first + index);
        }
    }
    return found;
}

// The segment of image that holds address; the caller knows it is defined.
const Segment& holding(const Image& image, std::uint32_t address) noexcept {
    return image.segment(image.find(address));
}

// Only once inputs are known to disagree: the exact report needs the
// earliest input's value at every address.
MergeResult describe_conflict(const Image* const* inputs, std::size_t count, MergeConflict& conflict) noexcept {
    Image earliest;
    if (!lay_over(inputs, count, true, earliest)) return MergeResult::out_of_memory;
    conflict = {};
    bool found = false;
    for (std::size_t index = 1; index < count; ++index) {
        const Mismatches differing = mismatches(*inputs[index], earliest);
        conflict.addresses += differing.count;
        if (differing.count == 0 || (found && differing.lowest >= conflict.first)) continue;
        found = true;
        conflict.later = index;
        conflict.first = differing.lowest;
    }
    const Image& later = *inputs[conflict.later];
    std::size_t earlier = 0;
    while (inputs[earlier]->find(conflict.first) == Image::no_segment) ++earlier;
    conflict.earlier = earlier;
    const Segment& ours = holding(*inputs[earlier], conflict.first);
    const Segment& theirs = holding(later, conflict.first);
    const std::uint32_t last = std::min(ours.last, theirs.last);
    const std::uint8_t* const earlier_bytes = inputs[earlier]->bytes(ours) + (conflict.first - ours.first);
    const std::uint8_t* const later_bytes = later.bytes(theirs) + (conflict.first - theirs.first);
    conflict.earlier_value = earlier_bytes[0];
    conflict.later_value = later_bytes[0];
    std::size_t run = 1;
    while (conflict.first + std::uint64_t{run} <= last && earlier_bytes[run] != later_bytes[run]) ++run;
    conflict.last = static_cast<std::uint32_t>(conflict.first + (run - 1));
    return MergeResult::conflict;
}

}  // namespace

MergeResult merge_images(const Image* const* inputs, std::size_t count, OverlapRule rule, Image& merged,
                         MergeConflict& conflict) noexcept {
    if (!lay_over(inputs, count, rule == OverlapRule::first, merged)) return MergeResult::out_of_memory;
    if (rule != OverlapRule::error) return MergeResult::ok;
    // The latest values stand in merged: an input that disagrees with
    // another disagrees with them too, or the other one does.
    bool agree = true;
    for (std::size_t index = 0; index < count && agree; ++index) agree = mismatches(*inputs[index], merged).count == 0;
    if (agree) return MergeResult::ok;
    merged = Image();
    return describe_conflict(inputs, count, conflict);
}

}  // namespace tarvek::image
