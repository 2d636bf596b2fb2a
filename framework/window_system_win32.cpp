// The framework's window-system calls on Windows: thin user32 calls.
#include "framework/window_system.h"
// Before <windows.h>: its SendMessage and SetDlgItemText macros would rename
// CWnd's members of those names in this file only.
#include "framework/dialog.h"
#include "framework/open_dialogs.h"

#include <windows.h>
#include <commctrl.h>

namespace tarvek::framework {

static_assert(message::quit == WM_QUIT && message::command == WM_COMMAND &&
              message::key_down == WM_KEYDOWN && message::null_message == WM_NULL);
static_assert(message::progress_set_range == PBM_SETRANGE &&
              message::progress_set_position == PBM_SETPOS &&
              message::progress_get_position == PBM_GETPOS &&
              message::progress_get_range == PBM_GETRANGE && message::button_click == BM_CLICK);
static_assert(button_clicked == BN_CLICKED && id_ok == IDOK && id_cancel == IDCANCEL);
static_assert(show_hide == SW_HIDE && show_normal == SW_SHOWNORMAL && show == SW_SHOW);
static_assert(key_escape == VK_ESCAPE && key_return == VK_RETURN);

namespace {

HWND to_hwnd(WindowHandle window) { return static_cast<HWND>(window); }

// Every message of our dialogs comes here. The object arrives in lParam of
// WM_INITDIALOG and is kept in the window's user data from then on; the
// messages before it (WM_SETFONT, ...) get the system's handling.
INT_PTR CALLBACK dialog_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCDESTROY) open_dialogs::remove(window);
    CDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialog*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA, lparam);
    } else {
        dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    }
    if (dialog == nullptr) return FALSE;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        dialog->window_destroyed();
        return FALSE;
    }
    return dialog->dialog_message(window, message, wparam, lparam) ? TRUE : FALSE;
}

// A slot of the system's thread-local storage for the framework's per-thread
// bookkeeping, taken on first use. The system's slots, unlike the compiler's
// thread-local variables, can be read from DllMain at any thread's end
// without allocating.
DWORD thread_slot = TLS_OUT_OF_INDEXES;

MSG to_msg(const Message& message) {
    MSG result{};
    result.hwnd = to_hwnd(message.window);
    result.message = message.message;
    result.wParam = message.wparam;
    result.lParam = message.lparam;
    result.time = message.time;
    result.pt.x = message.x;
    result.pt.y = message.y;
    return result;
}

Message from_msg(const MSG& message) {
    return Message{message.hwnd,  message.message, message.wParam, message.lParam,
                   message.time,  message.pt.x,    message.pt.y};
}

}  // namespace

namespace window_system {

void init_common_controls() noexcept { InitCommonControls(); }

WindowHandle create_dialog(void* instance, unsigned template_id, WindowHandle owner,
                           CDialog* dialog) noexcept {
    HWND window = CreateDialogParamA(static_cast<HINSTANCE>(instance),
                                     MAKEINTRESOURCEA(template_id), to_hwnd(owner),
                                     dialog_procedure, reinterpret_cast<LPARAM>(dialog));
    // A dialog that the unload could not find would call into the unloaded
    // module: one that cannot be recorded is not kept.
    if (window != nullptr && !open_dialogs::add(window)) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

bool destroy_window(WindowHandle window) noexcept { return DestroyWindow(to_hwnd(window)) != 0; }

WindowHandle dialog_item(WindowHandle dialog, int id) noexcept {
    return GetDlgItem(to_hwnd(dialog), id);
}

bool set_dialog_item_text(WindowHandle dialog, int id, const char* text) noexcept {
    return SetDlgItemTextA(to_hwnd(dialog), id, text) != 0;
}

bool show_window(WindowHandle window, int show_command) noexcept {
    return ShowWindow(to_hwnd(window), show_command) != 0;
}

void update_window(WindowHandle window) noexcept { UpdateWindow(to_hwnd(window)); }

std::intptr_t send_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                           std::intptr_t lparam) noexcept {
    return SendMessageA(to_hwnd(window), message, wparam, lparam);
}

void end_dialog(WindowHandle dialog, int result) noexcept { EndDialog(to_hwnd(dialog), result); }

WindowHandle active_window() noexcept { return GetActiveWindow(); }

WindowHandle set_active_window(WindowHandle window) noexcept {
    return SetActiveWindow(to_hwnd(window));
}

WindowHandle root_window(WindowHandle window) noexcept {
    return GetAncestor(to_hwnd(window), GA_ROOT);
}

bool is_within(WindowHandle dialog, WindowHandle window) noexcept {
    return window == dialog || IsChild(to_hwnd(dialog), to_hwnd(window)) != 0;
}

bool message_waiting() noexcept {
    MSG message;
    return PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

bool get_message(Message& message) noexcept {
    MSG taken{};
    const BOOL result = GetMessageA(&taken, nullptr, 0, 0);
    message = from_msg(taken);
    return result != 0;
}

void translate_message(const Message& message) noexcept {
    MSG msg = to_msg(message);
    TranslateMessage(&msg);
}

void dispatch_message(const Message& message) noexcept {
    MSG msg = to_msg(message);
    DispatchMessageA(&msg);
}

bool is_dialog_message(WindowHandle dialog, Message& message) noexcept {
    MSG msg = to_msg(message);
    return IsDialogMessageA(to_hwnd(dialog), &msg) != 0;
}

void post_quit_message(int exit_code) noexcept { PostQuitMessage(exit_code); }

void sleep(unsigned milliseconds) noexcept { Sleep(milliseconds); }

void* thread_state() noexcept {
    return thread_slot != TLS_OUT_OF_INDEXES ? TlsGetValue(thread_slot) : nullptr;
}

bool set_thread_state(void* state) noexcept {
    // The host calls from one thread at a time, so the first use cannot race.
    if (thread_slot == TLS_OUT_OF_INDEXES) thread_slot = TlsAlloc();
    return thread_slot != TLS_OUT_OF_INDEXES && TlsSetValue(thread_slot, state) != 0;
}

void release_thread_slot() noexcept {
    if (thread_slot != TLS_OUT_OF_INDEXES) TlsFree(thread_slot);
    thread_slot = TLS_OUT_OF_INDEXES;
}

void* load_wait_cursor() noexcept { return LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)); }

void* set_cursor(void* cursor) noexcept { return SetCursor(static_cast<HCURSOR>(cursor)); }

}  // namespace window_system
}  // namespace tarvek::framework
