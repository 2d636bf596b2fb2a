// Which Windows the library runs on, asked of the system at every call.
#pragma once

namespace tarvek::util {

// The NT family: bit 31 of the version word is clear.
bool is_nt_family() noexcept;

// The NT family with a major version above 5: Vista or later.
bool is_vista_or_later() noexcept;

}  // namespace tarvek::util
