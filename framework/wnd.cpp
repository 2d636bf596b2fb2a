#include "framework/wnd.h"

#include <new>

#include "platform/heap.h"

namespace tarvek::framework {

namespace {

// A window handle and its framework object.
struct WindowEntry {
    WindowHandle window;
    CWnd* object;
};

// Short lists: a thread has a few windows, so a search beats a hash table.
WindowEntry* find_entry(heap::Vector<WindowEntry>& entries, WindowHandle window) noexcept {
    for (WindowEntry& entry : entries)
        if (entry.window == window) return &entry;
    return nullptr;
}

// The framework's window bookkeeping for one thread.
struct ThreadState : heap::NothrowAllocated {
    heap::Vector<WindowEntry> permanent;  // handles of framework window objects
    heap::Vector<WindowEntry> temporary;  // FromHandle wrappers, owned here

    void delete_temporary(std::size_t index) noexcept {
        delete temporary[index].object;
        temporary.swap_remove(index);
    }
    void delete_all_temporary() noexcept {
        for (WindowEntry& entry : temporary) delete entry.object;
        temporary.release();
    }
    ~ThreadState() { delete_all_temporary(); }
};

// The calling thread's state, or null before its first window call. It
// lives in the window system's per-thread slot; release_thread_state frees it.
ThreadState* existing_thread_state() noexcept {
    return static_cast<ThreadState*>(window_system::thread_state());
}

#if !defined(_WIN32)
// Natively nothing tells the library that a thread ends; a thread-local
// guard releases the state instead.
struct ThreadStateGuard {
    ~ThreadStateGuard() { release_thread_state(); }
};
thread_local ThreadStateGuard thread_state_guard;
#endif

// Null when no state can be made; the callers fall back.
ThreadState* current_thread_state() noexcept {
    if (ThreadState* state = existing_thread_state()) return state;
#if !defined(_WIN32)
    (void)&thread_state_guard;  // makes the guard exist on this thread
#endif
    auto* state = new (std::nothrow) ThreadState;
    if (state == nullptr) return nullptr;
    if (!window_system::set_thread_state(state)) {
        delete state;
        return nullptr;
    }
    return state;
}

// A wrapper that does not own its window.
class TemporaryWindow final : public CWnd {
public:
    explicit TemporaryWindow(WindowHandle window) noexcept { m_hWnd = window; }
    ~TemporaryWindow() override { m_hWnd = nullptr; }
};

}  // namespace

CWnd::~CWnd() {
    if (m_hWnd != nullptr) {
        // A window still bound to a dying object would call into freed memory.
        WindowHandle window = m_hWnd;
        detach();
        window_system::destroy_window(window);
    }
}

CWnd* CWnd::FromHandle(WindowHandle window) noexcept {
    if (window == nullptr) return nullptr;
    if (CWnd* owned = permanent_window(window)) return owned;
    ThreadState* state = current_thread_state();
    if (state == nullptr) return nullptr;
    if (WindowEntry* found = find_entry(state->temporary, window)) return found->object;
    auto* wrapper = new (std::nothrow) TemporaryWindow(window);
    if (wrapper == nullptr) return nullptr;
    if (!state->temporary.push_back(WindowEntry{window, wrapper})) {
        delete wrapper;
        return nullptr;
    }
    return wrapper;
}

CWnd* CWnd::GetActiveWindow() noexcept { return FromHandle(window_system::active_window()); }

bool CWnd::DestroyWindow() noexcept {
    if (m_hWnd == nullptr) return false;
    return window_system::destroy_window(m_hWnd);
}

bool CWnd::PreTranslateMessage(Message&) noexcept { return false; }

CWnd* CWnd::GetDlgItem(int id) const noexcept {
    if (m_hWnd == nullptr) return nullptr;
    return FromHandle(window_system::dialog_item(m_hWnd, id));
}

void CWnd::SetDlgItemText(int id, const char* text) noexcept {
    if (m_hWnd != nullptr) window_system::set_dialog_item_text(m_hWnd, id, text);
}

bool CWnd::ShowWindow(int show_command) noexcept {
    return m_hWnd != nullptr && window_system::show_window(m_hWnd, show_command);
}

void CWnd::UpdateWindow() noexcept {
    if (m_hWnd != nullptr) window_system::update_window(m_hWnd);
}

CWnd* CWnd::SetActiveWindow() noexcept {
    if (m_hWnd == nullptr) return nullptr;
    return FromHandle(window_system::set_active_window(m_hWnd));
}

std::intptr_t CWnd::SendMessage(unsigned message, std::uintptr_t wparam,
                                std::intptr_t lparam) noexcept {
    if (m_hWnd == nullptr) return 0;
    return window_system::send_message(m_hWnd, message, wparam, lparam);
}

void CWnd::attach(WindowHandle window) noexcept {
    m_hWnd = window;
    // Without an entry FromHandle answers with a temporary wrapper.
    ThreadState* state = current_thread_state();
    if (state == nullptr) return;
    // A wrapper made before the window was bound is no longer the answer.
    for (std::size_t index = 0; index < state->temporary.size(); ++index)
        if (state->temporary[index].window == window) {
            state->delete_temporary(index);
            break;
        }
    if (WindowEntry* found = find_entry(state->permanent, window))
        found->object = this;
    else
        state->permanent.push_back(WindowEntry{window, this});
}

void CWnd::detach() noexcept {
    if (m_hWnd == nullptr) return;
    if (ThreadState* state = existing_thread_state()) {
        for (std::size_t index = 0; index < state->permanent.size(); ++index)
            if (state->permanent[index].window == m_hWnd && state->permanent[index].object == this) {
                state->permanent.swap_remove(index);
                break;
            }
    }
    m_hWnd = nullptr;
}

CWnd* permanent_window(WindowHandle window) noexcept {
    ThreadState* state = existing_thread_state();
    if (window == nullptr || state == nullptr) return nullptr;
    WindowEntry* found = find_entry(state->permanent, window);
    return found != nullptr ? found->object : nullptr;
}

void release_temporary_wrappers() noexcept {
    if (ThreadState* state = existing_thread_state()) state->delete_all_temporary();
}

void release_thread_state() noexcept {
    // The permanent entries belong to objects the host still owns; only the
    // bookkeeping goes. Those objects detach against a fresh state later.
    if (ThreadState* state = existing_thread_state()) {
        delete state;
        window_system::set_thread_state(nullptr);
    }
}

}  // namespace tarvek::framework
