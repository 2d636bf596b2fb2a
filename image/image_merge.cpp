#include "image/image_merge.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"
#include "image/image_builder.h"

namespace tarvek::image {

namespace {

// One input segment that lies in the merged segment being laid.
struct Piece {
    std::size_t input;
    const Segment* segment;
};

// The next segment of one input, for the merge of every input's segments
// in address order.
struct Cursor {
    const Segment* next;
    const Segment* end;
    std::size_t input;
};

// A min-heap by the next segment's first address (std::push_heap makes a
// max-heap of the order given).
bool later_cursor(const Cursor& a, const Cursor& b) noexcept {
    return a.next->first != b.next->first ? a.next->first > b.next->first : a.input > b.input;
}

// The input order that values are laid in: the last laid stands.
bool laid_before(bool earliest_wins, const Piece& a, const Piece& b) noexcept {
    return earliest_wins ? a.input > b.input : a.input < b.input;
}

class Merger {
public:
    Merger(const Image* const* inputs, std::size_t count, bool earliest_wins) noexcept
        : inputs_(inputs), count_(count), earliest_wins_(earliest_wins) {}

    // Merges into merged; false without memory. With check, agree tells
    // whether every piece holds the values that stand.
    bool run(Image& merged, bool check) noexcept {
        heap::Array<Cursor> cursors(count_);
        if (count_ != 0 && !cursors) return false;
        std::size_t live = 0;
        std::uint64_t total = 0;
        for (std::size_t index = 0; index < count_; ++index) {
            const Image& input = *inputs_[index];
            total += input.defined_count();
            if (!input.empty()) cursors[live++] = {input.begin(), input.end(), index};
        }
        // Only a hint: a failed reservation leaves the store to grow as it goes.
        if (total <= ImageBuilder::largest_write) builder_.reserve(static_cast<std::size_t>(total));
        Cursor* const heap_begin = cursors.begin();
        std::make_heap(heap_begin, heap_begin + live, later_cursor);
        // Input segments in address order; one that begins within or just
        // after the merged segment so far (its reach) belongs to it.
        std::uint64_t first = 0;
        std::uint64_t reach = 0;
        while (live > 0) {
            std::pop_heap(heap_begin, heap_begin + live, later_cursor);
            Cursor& cursor = heap_begin[live - 1];
            const Segment* const segment = cursor.next++;
            if (!pieces_.empty() && segment->first > reach && !lay(first, reach, check)) return false;
            if (pieces_.empty()) {
                first = segment->first;
                reach = segment->end();
            }
            reach = std::max(reach, segment->end());
            if (!pieces_.push_back({cursor.input, segment})) return false;
            if (cursor.next != cursor.end)
                std::push_heap(heap_begin, heap_begin + live, later_cursor);
            else
                --live;
        }
        if (!pieces_.empty() && !lay(first, reach, check)) return false;
        return builder_.finish(merged);
    }

    bool agree() const noexcept { return agree_; }

private:
    // The merged segment first .. reach - 1 from the pieces gathered.
    bool lay(std::uint64_t first, std::uint64_t reach, bool check) noexcept {
        const auto length = static_cast<std::size_t>(reach - first);
        std::uint8_t* const bytes = builder_.room(length);
        if (bytes == nullptr) return false;
        Piece* const begin = pieces_.begin();
        Piece* const end = pieces_.end();
        // Pieces of one input never overlap: only the input order matters.
        if (end - begin > 1)
            std::sort(begin, end, [this](const Piece& a, const Piece& b) { return laid_before(earliest_wins_, a, b); });
        for (const Piece* piece = begin; piece != end; ++piece)
            std::memcpy(bytes + (piece->segment->first - first), inputs_[piece->input]->bytes(*piece->segment),
                        static_cast<std::size_t>(piece->segment->length()));
        if (check && end - begin > 1) {
            for (const Piece* piece = begin; piece != end && agree_; ++piece)
                agree_ = std::memcmp(bytes + (piece->segment->first - first),
                                     inputs_[piece->input]->bytes(*piece->segment),
                                     static_cast<std::size_t>(piece->segment->length())) == 0;
        }
        builder_.commit(static_cast<std::uint32_t>(first), length);
        pieces_.cut_back(0);
        return !builder_.failed();
    }

    const Image* const* inputs_;
    std::size_t count_;
    bool earliest_wins_;
    bool agree_ = true;
    ImageBuilder builder_;
    heap::Vector<Piece> pieces_;
};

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
    if (!Merger(inputs, count, true).run(earliest, false)) return MergeResult::out_of_memory;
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
    Merger merger(inputs, count, rule == OverlapRule::first);
    if (!merger.run(merged, rule == OverlapRule::error)) return MergeResult::out_of_memory;
    if (rule != OverlapRule::error || merger.agree()) return MergeResult::ok;
    // The latest values stand in merged: an input that disagrees with
    // another disagrees with them too, or the other one does.
    merged = Image();
    return describe_conflict(inputs, count, conflict);
}

}  // namespace tarvek::image
