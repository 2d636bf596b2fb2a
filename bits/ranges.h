// Inclusive range tests on unsigned 32-bit values.
#pragma once

#include <cstdint>

namespace tarvek::bits {

// Reversed bounds are not exchanged: they hold no value.
constexpr bool is_between(std::uint32_t value, std::uint32_t low, std::uint32_t high) noexcept {
    return low <= high && low <= value && value <= high;
}

// The end wraps modulo 2^32 and is not clamped, so a range that runs past
// 0xFFFFFFFF ends low and usually holds nothing.
constexpr bool is_in_range(std::uint32_t value, std::uint32_t start, std::uint32_t count) noexcept {
    if (count == 0) return false;
    const std::uint32_t end = start + count - 1;
    return is_between(value, start, end);
}

}  // namespace tarvek::bits
