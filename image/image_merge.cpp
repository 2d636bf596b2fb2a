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

// The heap's first cursor moved on to its next segment back in its place:
// one walk down where a pop and a push took two.
void sift_down(Cursor* heap, std::size_t size) noexcept {
    const Cursor moving = heap[0];
    std::size_t at = 0;
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && later_cursor(heap[child], heap[child + 1])) ++child;
        if (!later_cursor(moving, heap[child])) break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = moving;
}

// The input order that values are laid in: the last laid stands.
bool laid_before(bool earliest_wins, const Piece& a, const Piece& b) noexcept {
    return earliest_wins ? a.input > b.input : a.input < b.input;
}

class Merger {
public:
    Merger(const Image* const* inputs, std::size_t count, bool earliest_wins, MergedSegmentSink& sink) noexcept
        : inputs_(inputs), count_(count), earliest_wins_(earliest_wins), sink_(sink) {}

    enum class Outcome { done, disagree, out_of_memory, stopped };

    // Hands every merged segment to the sink. With check, it stops at the
    // first merged segment whose pieces do not all hold the values that
    // stand.
    Outcome run(bool check) noexcept {
        heap::Array<Cursor> cursors(count_);
        if (count_ != 0 && !cursors) return Outcome::out_of_memory;
        std::size_t live = 0;
        for (std::size_t index = 0; index < count_; ++index) {
            const Image& input = *inputs_[index];
            if (!input.empty()) cursors[live++] = {input.begin(), input.end(), index};
        }
        Cursor* const heap_begin = cursors.begin();
        std::make_heap(heap_begin, heap_begin + live, later_cursor);
        // Input segments in address order; one that begins within or just
        // after the merged segment so far (its reach) belongs to it.
        std::uint64_t first = 0;
        std::uint64_t reach = 0;
        while (live > 0) {
            Cursor& cursor = heap_begin[0];
            const Segment* const segment = cursor.next++;
            const std::size_t input = cursor.input;
            if (cursor.next != cursor.end) {
                sift_down(heap_begin, live);
            } else {
                std::pop_heap(heap_begin, heap_begin + live, later_cursor);
                --live;
            }
            if (!pieces_.empty() && segment->first > reach) {
                const Outcome laid = lay(first, reach, check);
                if (laid != Outcome::done) return laid;
            }
            if (pieces_.empty()) {
                first = segment->first;
                reach = segment->end();
            }
            reach = std::max(reach, segment->end());
            if (!pieces_.push_back({input, segment})) return Outcome::out_of_memory;
        }
        return pieces_.empty() ? Outcome::done : lay(first, reach, check);
    }

private:
    // The merged segment first .. reach - 1 from the pieces gathered.
    Outcome lay(std::uint64_t first, std::uint64_t reach, bool check) noexcept {
        Piece* const begin = pieces_.begin();
        Piece* const end = pieces_.end();
        pieces_.cut_back(0);  // for the next segment; the storage holds these until then
        const std::uint64_t length = reach - first;
        // One input's segment alone, the usual case: its own bytes.
        if (end - begin == 1) {
            const bool taken =
                sink_.take(static_cast<std::uint32_t>(first), length, inputs_[begin->input]->bytes(*begin->segment));
            return taken ? Outcome::done : Outcome::stopped;
        }
        laid_.cut_back(0);
        std::uint8_t* const bytes = length <= heap::Array<std::uint8_t>::max_count()
                                        ? laid_.append(static_cast<std::size_t>(length))
                                        : nullptr;
        if (bytes == nullptr) return Outcome::out_of_memory;
        // Pieces of one input never overlap: only the input order matters.
        std::sort(begin, end, [this](const Piece& a, const Piece& b) { return laid_before(earliest_wins_, a, b); });
        for (const Piece* piece = begin; piece != end; ++piece)
            std::memcpy(bytes + (piece->segment->first - first), inputs_[piece->input]->bytes(*piece->segment),
                        static_cast<std::size_t>(piece->segment->length()));
        if (check) {
            for (const Piece* piece = begin; piece != end; ++piece)
                if (std::memcmp(bytes + (piece->segment->first - first), inputs_[piece->input]->bytes(*piece->segment),
                                static_cast<std::size_t>(piece->segment->length())) != 0)
                    return Outcome::disagree;
        }
        return sink_.take(static_cast<std::uint32_t>(first), length, bytes) ? Outcome::done : Outcome::stopped;
    }

    const Image* const* inputs_;
    std::size_t count_;
    bool earliest_wins_;
    MergedSegmentSink& sink_;
    heap::Vector<Piece> pieces_;
    heap::Vector<std::uint8_t> laid_;  // a merged segment of several pieces, laid over one another
};

// The merged segments into an image.
class BuilderSink final : public MergedSegmentSink {
public:
    explicit BuilderSink(ImageBuilder& builder) noexcept : builder_(builder) {}
    bool take(std::uint32_t first, std::uint64_t length, const std::uint8_t* bytes) noexcept override {
        return builder_.write(first, bytes, length);
    }

private:
    ImageBuilder& builder_;
};

// Room for the merge of the inputs, as a hint (a failed reservation leaves
// the store to grow as it goes): no more bytes, nor segments, come out
// than go in.
void reserve_for_merge(ImageBuilder& builder, const Image* const* inputs, std::size_t count) noexcept {
    std::uint64_t total = 0;
    std::size_t segments = 0;
    for (std::size_t index = 0; index < count; ++index) {
        total += inputs[index]->defined_count();
        segments += inputs[index]->segment_count();
    }
    if (total <= ImageBuilder::largest_write) builder.reserve(static_cast<std::size_t>(total), segments);
}

// Merges into merged with the earliest or the latest values standing, no
// check; false without memory.
bool merge_into_image(const Image* const* inputs, std::size_t count, bool earliest_wins, Image& merged) noexcept {
    ImageBuilder builder;
    reserve_for_merge(builder, inputs, count);
    BuilderSink sink(builder);
    return Merger(inputs, count, earliest_wins, sink).run(false) == Merger::Outcome::done && builder.finish(merged);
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
    if (!merge_into_image(inputs, count, true, earliest)) return MergeResult::out_of_memory;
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

MergeResult merge_segments(const Image* const* inputs, std::size_t count, OverlapRule rule, MergedSegmentSink& sink,
                           MergeConflict& conflict) noexcept {
    Merger merger(inputs, count, rule == OverlapRule::first, sink);
    switch (merger.run(rule == OverlapRule::error)) {
        case Merger::Outcome::done: return MergeResult::ok;
        case Merger::Outcome::out_of_memory: return MergeResult::out_of_memory;
        case Merger::Outcome::stopped: return MergeResult::stopped;
        case Merger::Outcome::disagree: break;
    }
    // The latest values stand where the check found them: an input that
    // disagrees with another disagrees with them too, or the other one does.
    return describe_conflict(inputs, count, conflict);
}

MergeResult merge_images(const Image* const* inputs, std::size_t count, OverlapRule rule, Image& merged,
                         MergeConflict& conflict) noexcept {
    ImageBuilder builder;
    reserve_for_merge(builder, inputs, count);
    BuilderSink sink(builder);
    const MergeResult result = merge_segments(inputs, count, rule, sink, conflict);
    merged = Image();
    if (result == MergeResult::stopped) return MergeResult::out_of_memory;  // the builder's only refusal
    if (result != MergeResult::ok) return result;
    return builder.finish(merged) ? MergeResult::ok : MergeResult::out_of_memory;
}

}  // namespace tarvek::image
