// The window-system calls that the framework's window classes make, behind
// one small interface. Windows implements it with user32 (window_system_win32.cpp);
// the native build has a headless stand-in (window_system_headless.cpp) that
// keeps windows as records and messages in a per-thread queue.
#pragma once

#include <cstdint>

namespace tarvek::framework {

class CDialog;

// A window handle: an HWND on Windows, a record's key in the stand-in.
using WindowHandle = void*;

// Message and command values the framework and its users need, with the
// values Windows gives them (the Windows build checks that they agree).
namespace message {
constexpr unsigned null_message = 0x0000;
constexpr unsigned quit = 0x0012;
constexpr unsigned key_down = 0x0100;
constexpr unsigned command = 0x0111;
constexpr unsigned progress_set_range = 0x0401;  // PBM_SETRANGE
constexpr unsigned progress_set_position = 0x0402;  // PBM_SETPOS
constexpr unsigned progress_get_range = 0x0407;  // PBM_GETRANGE
constexpr unsigned progress_get_position = 0x0408;  // PBM_GETPOS
constexpr unsigned button_click = 0x00F5;  // BM_CLICK
}  // namespace message

constexpr unsigned button_clicked = 0;  // BN_CLICKED
constexpr int id_ok = 1;                // IDOK
constexpr int id_cancel = 2;            // IDCANCEL
constexpr int show_hide = 0;            // SW_HIDE
constexpr int show_normal = 1;          // SW_SHOWNORMAL
constexpr int show = 5;                 // SW_SHOW
constexpr unsigned key_escape = 0x1B;   // VK_ESCAPE
constexpr unsigned key_return = 0x0D;   // VK_RETURN

// A queued message, the fields of a Windows MSG.
struct Message {
    WindowHandle window;
    unsigned message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    unsigned long time;
    long x, y;
};

namespace window_system {

// Registers the common control classes (the progress bar among them), which
// a dialog template that holds one needs before the dialog is made.
void init_common_controls() noexcept;

// A modeless dialog from template `template_id` among the resources of
// `instance`, owned by `owner` (may be null). `dialog` receives the window's
// messages through CDialog::dialog_message from WM_INITDIALOG on, which binds
// it to the window before this returns; null on failure.
WindowHandle create_dialog(void* instance, unsigned template_id, WindowHandle owner,
                           CDialog* dialog) noexcept;
bool destroy_window(WindowHandle window) noexcept;
WindowHandle dialog_item(WindowHandle dialog, int id) noexcept;
bool set_dialog_item_text(WindowHandle dialog, int id, const char* text) noexcept;
bool show_window(WindowHandle window, int show_command) noexcept;
void update_window(WindowHandle window) noexcept;
std::intptr_t send_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                           std::intptr_t lparam) noexcept;
// Ends a dialog's run the way the system does: the result is kept and the
// window is hidden (a modeless dialog stays until it is destroyed).
void end_dialog(WindowHandle dialog, int result) noexcept;

WindowHandle active_window() noexcept;
WindowHandle set_active_window(WindowHandle window) noexcept;
// The top-level window that `window` belongs to (itself when it is one).
WindowHandle root_window(WindowHandle window) noexcept;
// `window` is `dialog` or one of its descendants.
bool is_within(WindowHandle dialog, WindowHandle window) noexcept;

// The calling thread's queue.
bool message_waiting() noexcept;  // peeks every message, removes none
bool get_message(Message& message) noexcept;  // false when it took the quit message
void translate_message(const Message& message) noexcept;
void dispatch_message(const Message& message) noexcept;
bool is_dialog_message(WindowHandle dialog, Message& message) noexcept;
void post_quit_message(int exit_code) noexcept;

void sleep(unsigned milliseconds) noexcept;

// The calling thread's framework bookkeeping (see wnd.cpp), null until set.
// Reading it allocates nothing, so it is safe while a thread or the module
// ends. release_thread_slot gives the slot back when the module ends.
void* thread_state() noexcept;
bool set_thread_state(void* state) noexcept;
void release_thread_slot() noexcept;

// The system's shared hourglass cursor, and the calling thread's current
// cursor: set_cursor makes `cursor` current and returns the one before.
void* load_wait_cursor() noexcept;
void* set_cursor(void* cursor) noexcept;

}  // namespace window_system
}  // namespace tarvek::framework
