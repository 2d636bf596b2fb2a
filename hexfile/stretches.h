// The offsets of one 64 KiB block that the stores of a file reached, kept as
// a few stretches: a record that meets none of them overwrites nothing, so
// the checksums add its bytes as they come, in whatever order records are.
// Stretches may cover more than was stored, never less: with no room for
// another, a gap is taken into a neighbour, which at worst costs the
// checksums an image that was not needed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarvek::hexfile {

// At most `most` stretches, rising, apart (none touches the next). While a
// block is summed in rising order the highest one is open: its end is not
// kept here but where the block's stores go on, so that the usual record
// grows it without a store. Plain data: zeroed, it is no stretch at all.
struct Stretches {
    static constexpr std::uint32_t most = 4;

    std::uint16_t first[most];  // offsets of each stretch's first byte
    std::uint16_t last[most];   // and of its last one (not kept for the open one)
    std::uint8_t count;

    // One open stretch from `low`.
    void open_at(std::uint32_t low) noexcept {
        first[0] = static_cast<std::uint16_t>(low);
        count = 1;
    }

    // Ends the open stretch at `open_last`.
    void close_open(std::uint32_t open_last) noexcept { last[count - 1] = static_cast<std::uint16_t>(open_last); }

    // Closes the open stretch at `open_last` and opens one at `low`, past a
    // gap; with no room for it, the gap is taken into the open stretch,
    // which stays open.
    void open_past_gap(std::uint32_t open_last, std::uint32_t low) noexcept {
        if (count == most) return;
        close_open(open_last);
        first[count] = static_cast<std::uint16_t>(low);
        ++count;
    }

    // Whether low..high lies in one stretch; all closed.
    bool within(std::uint32_t low, std::uint32_t high) const noexcept {
        for (std::uint32_t n = 0; n < count; ++n)
            if (low >= first[n] && high <= last[n]) return true;
        return false;
    }

    // Whether low..high meets any stretch, the open one ending above low.
    bool meets_below_open(std::uint32_t low, std::uint32_t high) const noexcept {
        const std::uint32_t open = count - 1u;
        if (high >= first[open]) return true;
        for (std::uint32_t n = 0; n < open; ++n)
            if (low <= last[n] && high >= first[n]) return true;
        return false;
    }

    // Adds low..high, which meets no stretch and lies below the open one:
    // joined to a neighbour it touches, else a stretch of its own in its
    // place, else (no room) taken into the stretch above it with the gap.
    inline void add_below_open(std::uint32_t low, std::uint32_t high) noexcept;

    // Takes low..high in, all stretches closed: they then cover it, joined
    // with those it meets or touches; with no room for it, the nearest one
    // takes it in with the gap between.
    void cover(std::uint32_t low, std::uint32_t high) noexcept;

    // Widens every stretch, all closed, to whole lines of `line` bytes (a
    // power of two), joining those that then meet or touch.
    inline void widen_to_lines(std::uint32_t line) noexcept;

    // The offsets the stretches cover, all closed.
    std::size_t bytes() const noexcept {
        std::size_t total = 0;
        for (std::uint32_t n = 0; n < count; ++n) total += last[n] - first[n] + 1u;
        return total;
    }

private:
    // Makes low..high stretch `at`, those from there on moving up one (there is room).
    inline void insert(std::uint32_t at, std::uint32_t low, std::uint32_t high) noexcept;
    inline void remove(std::uint32_t gone) noexcept;
};

// Inline, with insert and remove: the first pass takes this way for every
// record below its block's open stretch, and out of line they cost the
// sparse file of checksum_bench (time-sparse, under callgrind) 1.4 % more
// instructions.
inline void Stretches::add_below_open(std::uint32_t low, std::uint32_t high) noexcept {
    std::uint32_t above = 0;
    while (first[above] < low) ++above;  // the open stretch lies above
    const bool touches_below = above > 0 && last[above - 1] + 1u == low;
    const bool touches_above = high + 1u == first[above];
    if (touches_below && touches_above) {
        // The two become one: the lower stretch goes.
        first[above] = first[above - 1];
        remove(above - 1);
    } else if (touches_below) {
        last[above - 1] = static_cast<std::uint16_t>(high);
    } else if (touches_above || count == most) {
        first[above] = static_cast<std::uint16_t>(low);
    } else {
        insert(above, low, high);
    }
}

inline void Stretches::widen_to_lines(std::uint32_t line) noexcept {
    std::uint32_t parts = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        const auto low = static_cast<std::uint16_t>(first[n] & ~(line - 1));
        const auto high = static_cast<std::uint16_t>(last[n] | (line - 1));
        if (parts > 0 && low <= last[parts - 1] + 1u) {
            last[parts - 1] = std::max(last[parts - 1], high);
        } else {
            first[parts] = low;
            last[parts] = high;
            ++parts;
        }
    }
    count = static_cast<std::uint8_t>(parts);
}

inline void Stretches::insert(std::uint32_t at, std::uint32_t low, std::uint32_t high) noexcept {
    for (std::uint32_t n = count; n > at; --n) {
        first[n] = first[n - 1];
        last[n] = last[n - 1];
    }
    first[at] = static_cast<std::uint16_t>(low);
    last[at] = static_cast<std::uint16_t>(high);
    ++count;
}

inline void Stretches::remove(std::uint32_t gone) noexcept {
    for (std::uint32_t n = gone; n + 1 < count; ++n) {
        first[n] = first[n + 1];
        last[n] = last[n + 1];
    }
    --count;
}

}  // namespace tarvek::hexfile
