#include "hexfile/stretches.h"

#include <algorithm>

namespace tarvek::hexfile {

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

}  // namespace tarvek::hexfile
