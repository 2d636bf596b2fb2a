// Exports: GetTarvekDllPath, Tarvek_Enable, Tarvek_Disable.
#include "tarvek.h"

#include "host/enable_switch.h"
#include "host/framework/win_app.h"
#include "host/platform.h"

namespace {
// The pointer carries no size, so the host's buffer must really hold this many characters.
constexpr std::size_t module_path_limit = TARVEK_DLL_PATH_SIZE;  // MAX_PATH, terminator included
}

extern "C" {

void TARVEK_CALL GetTarvekDllPath(char* path) noexcept {
    if (path == nullptr) return;
    // The library's own handle matters here: on Windows a null module would name the host's
    // program instead.
    tarvek::platform::module_file_name(tarvek::framework::AfxGetInstanceHandle(), path,
                                       module_path_limit);
}

// Enabling twice and then disabling once leaves window creation off.
void TARVEK_CALL Tarvek_Enable(void) noexcept { tarvek::set_windows_enabled(true); }
void TARVEK_CALL Tarvek_Disable(void) noexcept { tarvek::set_windows_enabled(false); }

}  // extern "C"
