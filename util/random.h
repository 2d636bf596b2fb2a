// Pseudo-random bytes and words from a generator whose state belongs to the
// calling thread. The first byte drawn after load seeds the calling thread
// from the seconds clock; every other thread starts from state 1.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "util/seconds_clock.h"

namespace tarvek::util {

using Pause = void (*)(std::uint32_t milliseconds) noexcept;

// A byte from 0 to 255: the upper 8 of the 15 bits of one draw.
std::uint8_t random_byte(SecondsClock clock = system_seconds,
                         Pause pause = platform::pause_thread) noexcept;

// Four bytes, the first drawn the most significant.
std::uint32_t random_word(SecondsClock clock = system_seconds,
                          Pause pause = platform::pause_thread) noexcept;

}  // namespace tarvek::util
