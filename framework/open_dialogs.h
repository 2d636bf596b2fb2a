// Windows: the module's dialog windows that are open, on every thread of the
// process. The host may unload the library with some still open; they stay
// the host's, and the unload hands each one over to the system's default
// dialog handling so that no message of theirs reaches the module's code
// again (docs/windows.md, "Unload with windows open").
#pragma once

#include "framework/window_system.h"

namespace tarvek::framework::open_dialogs {

// Records a dialog window that the module has just made, with a reference
// on the common controls library for as long as the window lives. False,
// and nothing recorded, when there is no memory or no reference for it.
bool add(WindowHandle dialog) noexcept;

// Forgets a dialog whose window ends and gives its reference back; a window
// that is not recorded is passed over.
void remove(WindowHandle dialog) noexcept;

// At FreeLibrary, on whichever thread unloads and under the loader lock:
// every recorded window loses the module's dialog procedure and object, and
// keeps its reference on the common controls library for good. Sends no
// message and waits for no other thread.
void hand_over_at_unload() noexcept;

}  // namespace tarvek::framework::open_dialogs
