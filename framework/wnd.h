// CWnd: a window handle and thin calls on it. The framework keeps, per
// thread, which handles belong to its own window objects (permanent) and the
// temporary wrappers that FromHandle makes for any other handle; those are
// released by the application's idle work and when the thread ends.
#pragma once

#include <cstdint>

#include "framework/cmd_target.h"
#include "framework/window_system.h"
#include "platform/heap.h"

namespace tarvek::framework {

// Window objects live on the heap: `new (std::nothrow)` answers null when
// there is no memory, and a plain `new` does not compile.
class CWnd : public CCmdTarget, public heap::NothrowAllocated {
public:
    CWnd() noexcept = default;
    // Destroys a window the object still owns; temporary wrappers own none.
    ~CWnd() override;

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The framework object for `window`: the permanent one when the handle
    // belongs to a framework window of this thread, else a temporary wrapper
    // valid until the next idle work. Null stays null.
    static CWnd* FromHandle(WindowHandle window) noexcept;
    static CWnd* GetActiveWindow() noexcept;

    // The window of `window`, null for a null object.
    static WindowHandle handle_of(const CWnd* window) noexcept {
        return window != nullptr ? window->m_hWnd : nullptr;
    }

    // Destroys the window; false (and no effect) when there is none.
    virtual bool DestroyWindow() noexcept;
    // Lets a window of this object see a queued message before it is
    // dispatched; true when it was handled.
    virtual bool PreTranslateMessage(Message& message) noexcept;

    CWnd* GetDlgItem(int id) const noexcept;
    void SetDlgItemText(int id, const char* text) noexcept;
    bool ShowWindow(int show_command) noexcept;
    void UpdateWindow() noexcept;
    CWnd* SetActiveWindow() noexcept;
    std::intptr_t SendMessage(unsigned message, std::uintptr_t wparam = 0,
                              std::intptr_t lparam = 0) noexcept;

    WindowHandle m_hWnd = nullptr;  // the window, or null when there is none

protected:
    // Binds the object to its new window, or lets it go when the window ends.
    void attach(WindowHandle window) noexcept;
    void detach() noexcept;
};

// Deletes the calling thread's temporary wrappers (idle work).
void release_temporary_wrappers() noexcept;
// Deletes all of the calling thread's framework state (thread end, unload).
void release_thread_state() noexcept;
// The permanent framework object of `window` on this thread, or null.
CWnd* permanent_window(WindowHandle window) noexcept;

}  // namespace tarvek::framework
