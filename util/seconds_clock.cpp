#include "util/seconds_clock.h"

#include <ctime>

namespace tarvek::util {

// The count is 64 bits wide on both builds; only its low 32 bits are used.
std::uint32_t system_seconds() noexcept {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
}

}  // namespace tarvek::util
