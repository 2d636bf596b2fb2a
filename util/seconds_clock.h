// The seconds clock that the timer and the random generator read: the
// calendar time in whole seconds since 1970-01-01 00:00:00 UTC, low 32 bits.
// It follows the system clock, forwards or back.
#pragma once

#include <cstdint>

namespace tarvek::util {

using SecondsClock = std::uint32_t (*)() noexcept;

std::uint32_t system_seconds() noexcept;

}  // namespace tarvek::util
