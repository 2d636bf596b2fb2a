/*
 * Merges segments from several files, groups them into windows of bounded span, and reads one file
 * over one window. The union comes out in the rising order that the grouping relies on, and a
 * window's span is what read_window takes. Its lookup bisects, so the segments passed must rise
 * and not overlap.
 */
#include "tools/cli/address_windows.h"

#include <algorithm>

namespace tarvek::cli {

namespace {

// The first of segments (rising) that ends at or after address.
std::vector<Segment>::const_iterator first_ending_from(const std::vector<Segment>& segments, std::uint32_t address) {
    // The bisection compares last alone. With 0-15 and 32-47, address 16 gives the second segment
    // and 48 gives end().
    return std::lower_bound(segments.begin(), segments.end(), address,
                            [](const Segment& segment, std::uint32_t value) { return segment.last < value; });
}

}  // namespace

std::vector<Segment> union_of(const std::vector<const std::vector<Segment>*>& files) {
    std::vector<Segment> all;
    for (const std::vector<Segment>* segments : files) all.insert(all.end(), segments->begin(), segments->end());
    std::sort(all.begin(), all.end(), [](const Segment& a, const Segment& b) { return a.first < b.first; });
    std::vector<Segment> joined;
    for (const Segment& segment : all) {
        // The + 1 joins touching segments: 0-15 and 16-31 become 0-31. In 64 bits a last of
        // 0xFFFFFFFF does not wrap to 0.
        if (!joined.empty() && std::uint64_t{segment.first} <= std::uint64_t{joined.back().last} + 1)
            joined.back().last = std::max(joined.back().last, segment.last);
        else
            joined.push_back(segment);
    }
    return joined;
}

std::vector<Window> group_into_windows(const std::vector<Segment>& segments, std::uint64_t max_span) {
    std::vector<Window> windows;
    for (const Segment& segment : segments) {
        // Gaps count towards the span. With max_span 32, 0-15 and 16-31 share a window, but 0-15
        // and 32-47 would span 48.
        if (!windows.empty() && std::uint64_t{segment.last} - windows.back().span.first + 1 <= max_span) {
            windows.back().span.last = segment.last;
            windows.back().segments.push_back(segment);
        } else {
            windows.push_back({segment, {segment}});
        }
    }
    return windows;
}

bool read_window(const HostLibrary& library, const std::string& path, const std::vector<Segment>& file_segments,
                 const Segment& span, WindowImage& image, std::string& error) {
    const auto size = static_cast<std::size_t>(span.length());
    image.values.assign(size, 0);
    image.defined.assign(size, false);
    bool any = false;
    for (auto segment = first_ending_from(file_segments, span.first);
         segment != file_segments.end() && segment->first <= span.last; ++segment) {
        const std::uint32_t first = std::max(segment->first, span.first);
        const std::uint32_t last = std::min(segment->last, span.last);
        std::fill(image.defined.begin() + (first - span.first), image.defined.begin() + (last - span.first) + 1, true);
        any = true;
    }
    // A file without data here is not read at all, and the all-undefined image counts as success.
    if (!any) return true;
    const int result = library.readhexfiletobuffer(path.c_str(), image.values.data(), span.first, span.last,
                                                   nullptr, nullptr);
    if (result != HEXFILE_OK) {
        error = library.message(result);
        return false;
    }
    return true;
}

bool defines(const std::vector<Segment>& segments, std::uint32_t address) {
    const auto segment = first_ending_from(segments, address);
    // The search ensures only last >= address, so an address in the gap before the segment fails
    // here.
    return segment != segments.end() && segment->first <= address;
}

}  // namespace tarvek::cli
