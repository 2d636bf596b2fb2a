// The DLL entry. The C runtime has constructed the static objects (the
// application object among them) before it calls DllMain, and destroys them
// after the last call, or right away when the load is refused.
#include <windows.h>

#include "host/framework/open_dialogs.h"
#include "host/framework/win_app.h"
#include "host/framework/wnd.h"
#include "log/debug_log.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return tarvek::framework::module_enter(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        // Reserved is null for FreeLibrary, set when the process ends.
        if (reserved == nullptr) {
            tarvek::log::close_at_unload();
            // The process goes on, and so may the host's message loop with
            // windows of ours that it left open.
            tarvek::framework::open_dialogs::hand_over_at_unload();
        } else {
            tarvek::log::flush_at_process_end();
        }
        tarvek::framework::module_leave();
        break;
    case DLL_THREAD_DETACH:
        // The ending thread's temporary window wrappers and bookkeeping.
        tarvek::framework::release_thread_state();
        break;
    default:
        break;
    }
    return TRUE;
}
