// Whole seconds elapsed against one module-level reference time, which is 0
// at load.
#pragma once

#include <cstdint>

#include "util/seconds_clock.h"

namespace tarvek::util {

// Seconds from the reference time to now (modulo 2^32, read as signed);
// now becomes the reference time.
std::int32_t seconds_since_reference_then_reset(SecondsClock clock = system_seconds) noexcept;

// The same without moving the reference time.
std::int32_t seconds_since_reference(SecondsClock clock = system_seconds) noexcept;

}  // namespace tarvek::util
