// How a reading notes the lines it passed over or took only in part, for
// every format: lines in a row for the same reason are one entry, and a
// line noted twice for the same reason counts once.
#pragma once

#include <cstdint>

#include "platform/heap.h"

namespace tarvek::image {

// Notes line for kind in entries (each with line, lines and kind) and counts
// it in noted_lines; false when the entry found no memory.
template <typename Entry, typename Kind>
bool note_passed_over(heap::Vector<Entry>& entries, std::uint64_t& noted_lines, std::uint64_t line,
                      Kind kind) noexcept {
    if (!entries.empty()) {
        Entry& last = entries[entries.size() - 1];
        if (last.kind == kind && last.line + last.lines - 1 == line) return true;  // this line again
        if (last.kind == kind && last.line + last.lines == line) {
            ++last.lines;
            ++noted_lines;
            return true;
        }
    }
    if (!entries.push_back({line, 1, kind})) return false;
    ++noted_lines;
    return true;
}

}  // namespace tarvek::image
