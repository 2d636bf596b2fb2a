#include "ui/enable_switch.h"

#include <cstdint>

namespace tarvek {

namespace {
// 0 at load: window creation is off until the host switches it on. A plain
// byte: the host calls from one thread at a time.
std::uint8_t enable_switch = 0;
}  // namespace

bool windows_enabled() noexcept { return enable_switch != 0; }
void set_windows_enabled(bool enabled) noexcept { enable_switch = enabled ? 1 : 0; }

}  // namespace tarvek
