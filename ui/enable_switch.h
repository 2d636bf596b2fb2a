// The switch that allows or suppresses window creation.
#pragma once

namespace tarvek {

bool windows_enabled() noexcept;
void set_windows_enabled(bool enabled) noexcept;

}  // namespace tarvek
