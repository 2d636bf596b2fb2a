// Exports: GetTarvekDllPath, Tarvek_Enable, Tarvek_Disable.
#include "tarvek.h"

#include "ui/enable_switch.h"
#include "framework/win_app.h"
#include "platform/platform.h"

namespace {
constexpr std::size_t module_path_limit = TARVEK_DLL_PATH_SIZE;  // MAX_PATH, terminator included
}

extern "C" {

void TARVEK_CALL GetTarvekDllPath(char* path) noexcept {
    if (path == nullptr) return;
    tarvek::platform::module_file_name(tarvek::framework::AfxGetInstanceHandle(), path,
                                       module_path_limit);
}

void TARVEK_CALL Tarvek_Enable(void) noexcept { tarvek::set_windows_enabled(true); }
void TARVEK_CALL Tarvek_Disable(void) noexcept { tarvek::set_windows_enabled(false); }

}  // extern "C"
