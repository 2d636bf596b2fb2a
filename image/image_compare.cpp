#include "image/image_compare.h"

#include <algorithm>
#include <cstring>

namespace tarvek::image {

namespace {

// The first index from `from` below `count` where the bytes differ (or
// agree, for `equal`); count when there is none.
std::uint64_t first_where(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t from, std::uint64_t count,
                          bool equal) noexcept {
    std::uint64_t index = from;
    // A word at a time while no byte of it is what is looked for.
    while (index + 8 <= count) {
        std::uint64_t word_a = 0;
        std::uint64_t word_b = 0;
        std::memcpy(&word_a, a + index, 8);
        std::memcpy(&word_b, b + index, 8);
        const std::uint64_t differing = word_a ^ word_b;
        // For `equal`, a word whose bytes all differ holds no equal byte.
        const bool skip = equal ? ((differing - 0x0101010101010101ull) & ~differing & 0x8080808080808080ull) == 0
                                : differing == 0;
        if (!skip) break;
        index += 8;
    }
    while (index < count && (a[index] == b[index]) != equal) ++index;
    return index;
}

// Collects runs, joining one to the run before when it continues it with
// the same kind.
class RunList {
public:
    explicit RunList(heap::Vector<Difference>& runs) noexcept : runs_(runs) {}

    void add(DifferenceKind kind, std::uint64_t first, std::uint64_t length) noexcept {
        if (!runs_.empty()) {
            Difference& last = runs_[runs_.size() - 1];
            if (last.kind == kind && std::uint64_t{last.first} + last.length == first) {
                last.length += length;
                return;
            }
        }
        if (!runs_.push_back({kind, static_cast<std::uint32_t>(first), length})) failed_ = true;
    }

    bool failed() const noexcept { return failed_; }

private:
    heap::Vector<Difference>& runs_;
    bool failed_ = false;
};

}  // namespace

bool find_differences(const Image& first, const Image& second, heap::Vector<Difference>& runs) noexcept {
    runs.cut_back(0);
    RunList list(runs);
    const Segment* a = first.begin();
    const Segment* b = second.begin();
    // Each step takes the stretch from `at` up to the next place where either
    // image's segment begins or ends.
    std::uint64_t at = 0;
    while ((a != first.end() || b != second.end()) && !list.failed()) {
        const bool more_a = a != first.end();
        const bool more_b = b != second.end();
        if (more_a && a->end() <= at) {
            ++a;
            continue;
        }
        if (more_b && b->end() <= at) {
            ++b;
            continue;
        }
        const bool in_a = more_a && a->first <= at;
        const bool in_b = more_b && b->first <= at;
        if (!in_a && !in_b) {
            at = std::min(more_a ? std::uint64_t{a->first} : ~std::uint64_t{0},
                          more_b ? std::uint64_t{b->first} : ~std::uint64_t{0});
            continue;
        }
        std::uint64_t next = in_a ? a->end() : more_a ? a->first : ~std::uint64_t{0};
        next = std::min(next, in_b ? b->end() : more_b ? std::uint64_t{b->first} : ~std::uint64_t{0});
        if (in_a && in_b) {
            const std::uint8_t* bytes_a = first.bytes(*a) + (at - a->first);
            const std::uint8_t* bytes_b = second.bytes(*b) + (at - b->first);
            const std::uint64_t count = next - at;
            for (std::uint64_t index = first_where(bytes_a, bytes_b, 0, count, false); index < count;) {
                const std::uint64_t equal = first_where(bytes_a, bytes_b, index, count, true);
                list.add(DifferenceKind::values, at + index, equal - index);
                index = first_where(bytes_a, bytes_b, equal, count, false);
            }
        } else {
            list.add(in_a ? DifferenceKind::only_first : DifferenceKind::only_second, at, next - at);
        }
        at = next;
    }
    return !list.failed();
}

}  // namespace tarvek::image
