#include "util/system_queries.h"

#include "platform/platform.h"

namespace tarvek::util {

namespace {
constexpr std::uint32_t outside_nt_family = 0x80000000u;  // bit 31 of the version word
constexpr std::uint32_t last_major_before_vista = 5;      // Windows 2000, XP, Server 2003
}  // namespace

bool is_nt_family() noexcept { return platform::version_word() < outside_nt_family; }

// The Windows 95 family is answered without the second query.
bool is_vista_or_later() noexcept {
    if (!is_nt_family()) return false;
    return platform::major_version() > last_major_before_vista;
}

}  // namespace tarvek::util
