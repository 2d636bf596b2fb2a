// The DLL entry. The C runtime has constructed the static objects (the
// application object among them) before it calls DllMain, and destroys them
// after the last call, or right away when the load is refused.
#include <windows.h>

#include "framework/open_dialogs.h"
#include "framework/win_app.h"
#include "framework/wnd.h"
#include "log/debug_log.h"

#if defined(__i386__)
// The C runtime's entry: it runs the static constructors before DllMain and
// the destructors after it.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// The module's entry as the loader calls it, on the stack of whichever thread
// loads or unloads the library, aligned to 4 bytes only. This file is built to
// assume no more, so the frame is realigned here and everything the runtime
// runs from it finds the 16 bytes the rest of the code assumes.
extern "C" BOOL WINAPI tarvek_module_entry(HANDLE instance, DWORD reason, LPVOID reserved) {
    return DllMainCRTStartup(instance, reason, reserved);
}
#endif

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
