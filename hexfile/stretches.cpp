#include "hexfile/stretches.h"

#include <algorithm>

namespace tarvek::hexfile {

void Stretches::add_below_open(std::uint32_t low, std::uint32_t high) noexcept {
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

void Stretches::cover(std::uint32_t low, std::uint32_t high) noexcept {
    std::uint32_t n = 0;
    while (n < count && last[n] + 1u < low) ++n;  // those wholly below
    std::uint32_t joined_low = low, joined_high = high, met = 0;
    while (n + met < count && first[n + met] <= high + 1u) {
        joined_low = std::min<std::uint32_t>(joined_low, first[n + met]);
        joined_high = std::max<std::uint32_t>(joined_high, last[n + met]);
        ++met;
    }
    if (met == 0 && count == most) {
        // Between stretch n - 1 and stretch n (either may be missing).
        const bool below = n == count || (n > 0 && low - last[n - 1] <= first[n] - high);
        if (below) --n;
        joined_low = std::min<std::uint32_t>(low, first[n]);
        joined_high = std::max<std::uint32_t>(high, last[n]);
        met = 1;
    }
    if (met == 0) {
        insert(n, low, high);
        return;
    }
    // Stretches n .. n + met - 1 become one.
    first[n] = static_cast<std::uint16_t>(joined_low);
    last[n] = static_cast<std::uint16_t>(joined_high);
    for (std::uint32_t k = 1; k < met; ++k) remove(n + 1);
}

void Stretches::widen_to_lines(std::uint32_t line) noexcept {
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

void Stretches::insert(std::uint32_t at, std::uint32_t low, std::uint32_t high) noexcept {
    for (std::uint32_t n = count; n > at; --n) {
        first[n] = first[n - 1];
        last[n] = last[n - 1];
    }
    first[at] = static_cast<std::uint16_t>(low);
    last[at] = static_cast<std::uint16_t>(high);
    ++count;
}

void Stretches::remove(std::uint32_t gone) noexcept {
    for (std::uint32_t n = gone; n + 1 < count; ++n) {
        first[n] = first[n + 1];
        last[n] = last[n + 1];
    }
    --count;
}

}  // namespace tarvek::hexfile
