// The DLL entry. The C runtime has constructed the static objects (the
// application object among them) before it calls DllMain, and destroys them
// after the last call, or right away when the load is refused.
#include <windows.h>

#include "host/framework/win_app.h"
#include "host/framework/wnd.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return tarvek::framework::module_enter(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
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
