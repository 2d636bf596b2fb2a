#include "host/framework/wnd.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace tarvek::framework {

namespace {

// The framework's window bookkeeping for one thread.
struct ThreadState {
    std::unordered_map<WindowHandle, CWnd*> permanent;  // handles of framework window objects
    std::unordered_map<WindowHandle, std::unique_ptr<CWnd>> temporary;  // FromHandle wrappers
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

// Throws when no state can be made; the callers fall back.
ThreadState& current_thread_state() {
    if (ThreadState* state = existing_thread_state()) return *state;
#if !defined(_WIN32)
    (void)&thread_state_guard;  // makes the guard exist on this thread
#endif
    auto state = std::make_unique<ThreadState>();
    if (!window_system::set_thread_state(state.get())) throw std::bad_alloc();
    return *state.release();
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
    try {
        auto& temporary = current_thread_state().temporary;
        auto found = temporary.find(window);
        if (found != temporary.end()) return found->second.get();
        auto wrapper = std::make_unique<TemporaryWindow>(window);
        CWnd* result = wrapper.get();
        temporary.emplace(window, std::move(wrapper));
        return result;
    } catch (...) {
        return nullptr;
    }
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
    try {
        ThreadState& state = current_thread_state();
        // A wrapper made before the window was bound is no longer the answer.
        state.temporary.erase(window);
        state.permanent[window] = this;
    } catch (...) {
        // Without the entry FromHandle answers with a temporary wrapper.
    }
}

void CWnd::detach() noexcept {
    if (m_hWnd == nullptr) return;
    if (ThreadState* state = existing_thread_state()) {
        auto found = state->permanent.find(m_hWnd);
        if (found != state->permanent.end() && found->second == this)
            state->permanent.erase(found);
    }
    m_hWnd = nullptr;
}

CWnd* permanent_window(WindowHandle window) noexcept {
    ThreadState* state = existing_thread_state();
    if (window == nullptr || state == nullptr) return nullptr;
    auto found = state->permanent.find(window);
    return found != state->permanent.end() ? found->second : nullptr;
}

void release_temporary_wrappers() noexcept {
    if (ThreadState* state = existing_thread_state()) state->temporary.clear();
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
