// Windows: the record of the module's open dialogs. See open_dialogs.h.
#include "framework/open_dialogs.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "platform/heap.h"

namespace tarvek::framework::open_dialogs {

namespace {

struct OpenDialog {
    HWND window;
    // Its dialog procedure, the module's: the unload touches only a window
    // that still has it, never another window that took over the handle of
    // one whose end went unseen.
    LONG_PTR procedure;
    // The window's own reference on the common controls library. The
    // module's import of it goes at unload, and when the host has not loaded
    // it too, the library goes along: without this reference the progress
    // bar's next message ran its unmapped window procedure (the progress
    // dialog cases of ui_unload_test, under Wine).
    HMODULE common_controls;
};

// One record for the whole module: the unload may come on any thread.
// Nothing runs under the lock but the heap, so that DllMain can take it
// under the loader lock without waiting for a holder that waits for that.
struct Record {
    Record() noexcept { InitializeCriticalSection(&lock); }
    ~Record() { DeleteCriticalSection(&lock); }

    CRITICAL_SECTION lock;             // guards dialogs
    heap::Vector<OpenDialog> dialogs;  // from creation to WM_NCDESTROY, or to the unload
};
Record record;

class Locked {
public:
    Locked() noexcept { EnterCriticalSection(&record.lock); }
    ~Locked() { LeaveCriticalSection(&record.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// A new reference on the common controls library that the module imports,
// the one whose window classes its templates name (taken by address: a
// host may have another copy of the same name loaded); null on failure.
HMODULE reference_common_controls() noexcept {
    HMODULE module = nullptr;
    const auto inside = reinterpret_cast<LPCSTR>(&InitCommonControls);
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, inside, &module) ? module : nullptr;
}

}  // namespace

bool add(WindowHandle dialog) noexcept {
    // The system's calls stay outside the lock (see Record).
    const HMODULE common_controls = reference_common_controls();
    if (common_controls == nullptr) return false;
    const HWND window = static_cast<HWND>(dialog);
    const OpenDialog open{window, GetWindowLongPtrA(window, DWLP_DLGPROC), common_controls};
    bool recorded = false;
    {
        const Locked locked;
        recorded = record.dialogs.push_back(open);
    }
    if (!recorded) FreeLibrary(common_controls);
    return recorded;
}

void remove(WindowHandle dialog) noexcept {
    HMODULE common_controls = nullptr;
    {
        const Locked locked;
        for (std::size_t index = 0; index < record.dialogs.size(); ++index) {
            if (record.dialogs[index].window == dialog) {
                common_controls = record.dialogs[index].common_controls;
                record.dialogs.swap_remove(index);
                break;
            }
        }
    }
    // The window's controls are gone by its WM_NCDESTROY, and the module's
    // import still holds the library.
    if (common_controls != nullptr) FreeLibrary(common_controls);
}

void hand_over_at_unload() noexcept {
    std::size_t count = 0;
    heap::Block taken;
    {
        const Locked locked;
        count = record.dialogs.size();
        taken = record.dialogs.surrender();
    }
    const auto* dialogs = static_cast<const OpenDialog*>(taken.data);
    for (std::size_t index = 0; index < count; ++index) {
        const OpenDialog& open = dialogs[index];
        // The dialog's window procedure is the system's; without a dialog
        // procedure it handles every message alone. Window data of another
        // thread of the process is read and set directly: nothing is sent.
        if (GetWindowLongPtrA(open.window, DWLP_DLGPROC) != open.procedure) continue;
        SetWindowLongPtrA(open.window, DWLP_DLGPROC, 0);
        SetWindowLongPtrA(open.window, GWLP_USERDATA, 0);
        // The reference on the common controls library stays: no code of
        // the module is left to give it back when the window ends.
    }
    std::free(taken.data);
}

}  // namespace tarvek::framework::open_dialogs
