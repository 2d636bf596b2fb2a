#include "ui/wait_window.h"

#include <new>

#include "ui/enable_switch.h"
#include "ui/resource.h"

namespace tarvek {

using framework::CDialog;
using framework::CWnd;

framework::CDialog* create_wait_window(const char* text) noexcept {
    if (!windows_enabled()) return nullptr;
    auto* window = new (std::nothrow) CDialog;
    if (window == nullptr) return nullptr;
    // Owned by the thread's active window, or by none.
    CWnd* parent = CWnd::FromHandle(framework::window_system::active_window());
    if (!window->Create(IDD_WAIT_WINDOW, parent)) {
        close_window_object(window);
        return nullptr;
    }
    // The text goes in before the window shows: the template's placeholder
    // is never seen.
    window->SetDlgItemText(IDC_WAIT_TEXT, message_or_default(text));
    window->ShowWindow(framework::show);
    window->UpdateWindow();
    return window;
}

void close_window_object(framework::CDialog* window) noexcept {
    if (window == nullptr) return;
    window->DestroyWindow();
    delete window;
}

void* set_wait_cursor() noexcept {
    return framework::window_system::set_cursor(framework::window_system::load_wait_cursor());
}

void stop_wait_cursor(void* cursor) noexcept {
    if (cursor != nullptr) framework::window_system::set_cursor(cursor);
}

}  // namespace tarvek
