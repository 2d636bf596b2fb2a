// Merging images: the defined addresses of all of them in one image, and
// where two define an address with different values, which one counts or
// where they first disagree.
//
// Cost: the inputs' segments are taken in address order (a merge of the
// sorted lists, a heap of one cursor per input), and every merged segment
// is laid once from the input segments in it, in input order, so that the
// value that stands is written last; under OverlapRule::error each of those
// is compared with the result once. Time linear in the bytes, and in the
// segments with a logarithm of the number of inputs; nothing is sorted but
// the few input segments of one merged segment, by input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace tarvek::image {

enum class OverlapRule : std::uint8_t {
    error,  // inputs that define an address with different values are a conflict
    first,  // the earliest input that defines an address gives its value
    last,   // the latest one does
};

// The first place where two inputs disagree, and how many addresses do in
// all: each address an input defines with another value than the earliest
// input that defines it counts once for that input.
struct MergeConflict {
    std::size_t earlier = 0;  // index of the earliest input that defines `first`
    std::size_t later = 0;    // the earliest input that defines it with another value
    std::uint32_t first = 0;  // the lowest such address
    std::uint32_t last = 0;   // the run from first on where both define it with different values
    std::uint8_t earlier_value = 0;
    std::uint8_t later_value = 0;
    std::uint64_t addresses = 0;
};

enum class MergeResult {
    ok,
    conflict,
    out_of_memory,
    stopped,  // the sink refused a segment (merge_segments only)
};

// Merges inputs[0 .. count) into merged by rule; the start address is left
// none (the caller picks it). Under OverlapRule::error a conflict fills
// conflict and leaves merged empty.
MergeResult merge_images(const Image* const* inputs, std::size_t count, OverlapRule rule, Image& merged,
                         MergeConflict& conflict) noexcept;

// Where merge_segments hands the merged segments, in rising address order,
// each apart from the one before.
class MergedSegmentSink {
public:
    // The segment first .. first + length - 1 and its bytes, which hold
    // only during the call (a segment that one input alone defines is that
    // input's own bytes: nothing is copied). False stops the merge.
    virtual bool take(std::uint32_t first, std::uint64_t length, const std::uint8_t* bytes) noexcept = 0;

protected:
    ~MergedSegmentSink() = default;
};

// The merge of merge_images, handed to sink a segment at a time instead of
// made into an image: a writer of the merged file needs no image of it
// (bench/run_segment_bench.py: merge). Under OverlapRule::error the merge
// stops at the first segment where inputs disagree, and what sink took
// until then is no merge: the caller throws it away.
MergeResult merge_segments(const Image* const* inputs, std::size_t count, OverlapRule rule, MergedSegmentSink& sink,
                           MergeConflict& conflict) noexcept;

}  // namespace tarvek::image
