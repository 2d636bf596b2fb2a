#include "util/seconds_timer.h"

namespace tarvek::util {

namespace {

// Seconds-clock value of the last reset; 0 at load, so the first intervals
// count from 1970. Plain data: the host calls from one thread at a time.
std::uint32_t reference_time = 0;

// The difference wraps modulo 2^32 and reads as signed, so a clock set back
// gives a negative count rather than a huge one.
std::int32_t signed_difference(std::uint32_t later, std::uint32_t earlier) noexcept {
    const std::uint32_t difference = later - earlier;
    return difference <= 0x7FFFFFFFu ? static_cast<std::int32_t>(difference)
                                     : -static_cast<std::int32_t>(~difference) - 1;
}

}  // namespace

std::int32_t seconds_since_reference_then_reset(SecondsClock clock) noexcept {
    const std::uint32_t previous = reference_time;
    reference_time = clock();
    return signed_difference(reference_time, previous);
}

std::int32_t seconds_since_reference(SecondsClock clock) noexcept {
    return signed_difference(clock(), reference_time);
}

}  // namespace tarvek::util
