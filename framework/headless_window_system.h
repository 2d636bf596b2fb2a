// The native build's stand-in for the window system: no screen, but the
// same state machine. Windows are records (text, visibility, owner, a
// progress bar's range and position); each thread has a message queue and a
// pending-quit flag that behave like the system's (a posted quit is taken
// after every other queued message). Dialogs come from the module's
// built-in templates (dialog_templates.h). Hosts see it only through the exports; the functions
// below let tests of the library's inner code drive it as a user would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "framework/dialog_templates.h"
#include "framework/window_system.h"

namespace tarvek::framework::headless {

// What a test may read back from a window.
struct WindowState {
    bool exists = false;
    bool visible = false;
    std::string text;  // caption of a dialog, text of a control
    WindowHandle owner = nullptr;
    int range_low = 0, range_high = 0, position = 0;  // progress bars
};
WindowState window_state(WindowHandle window);

// A window of the "host": every message dispatched to it is handed to
// `procedure`.
WindowHandle create_host_window(std::function<void(const Message&)> procedure);

// Queues a message for the calling thread, like PostMessage.
void post_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                  std::intptr_t lparam);
// Queued messages of the calling thread, the pending quit not counted.
std::size_t queued_message_count();
// The pending quit's exit code, or -1 when none is pending.
int pending_quit_code();
// Windows that exist (dialogs, their controls and host windows).
std::size_t window_count();

}  // namespace tarvek::framework::headless
