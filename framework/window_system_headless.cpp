// The native build's window system: records instead of windows, a
// per-thread queue instead of the system's. See headless_window_system.h.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "framework/headless_window_system.h"

namespace tarvek::framework {

namespace {

using headless::ControlKind;

constexpr unsigned init_dialog_message = 0x0110;  // WM_INITDIALOG

struct WindowRecord {
    WindowHandle owner = nullptr;   // top-level windows: the owner, or null
    WindowHandle parent = nullptr;  // controls: their dialog
    CDialog* dialog = nullptr;      // dialogs: the object their messages go to
    std::function<void(const Message&)> procedure;  // host windows
    int id = 0;                     // controls: their identifier
    ControlKind kind = ControlKind::static_text;
    std::string text;
    bool visible = false;
    int range_low = 0, range_high = 100, position = 0;  // progress bars
    std::vector<WindowHandle> children;
};

// Every window of the process, by handle. The host calls from one thread at
// a time, as the library's interface requires.
std::map<WindowHandle, WindowRecord> windows;
std::uintptr_t last_handle = 0x10000;  // handles are even numbers from here on

// Each thread's input state.
struct ThreadQueue {
    std::deque<Message> messages;  // posted, in order
    bool quit_pending = false;     // set by post_quit_message, taken after the rest
    int quit_code = 0;
    WindowHandle active = nullptr;  // the thread's active window
    void* cursor = nullptr;         // the current cursor; none at first
};
thread_local ThreadQueue queue;

WindowRecord* find(WindowHandle window) {
    auto found = windows.find(window);
    return found != windows.end() ? &found->second : nullptr;
}

WindowHandle new_handle() {
    last_handle += 2;
    return reinterpret_cast<WindowHandle>(last_handle);
}

std::intptr_t progress_message(WindowRecord& bar, unsigned message, std::uintptr_t wparam,
                               std::intptr_t lparam) {
    switch (message) {
    case message::progress_set_range: {
        const std::intptr_t previous = (bar.range_high << 16) | (bar.range_low & 0xFFFF);
        bar.range_low = static_cast<std::int16_t>(lparam & 0xFFFF);
        bar.range_high = static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
        bar.position = std::clamp(bar.position, bar.range_low, bar.range_high);
        return previous;
    }
    case message::progress_set_position: {
        const int previous = bar.position;
        // Like the control: a position outside the range sits at the nearer end.
        bar.position = std::clamp(static_cast<int>(static_cast<std::int32_t>(wparam)),
                                  bar.range_low, bar.range_high);
        return previous;
    }
    case message::progress_get_range:
        return wparam != 0 ? bar.range_low : bar.range_high;
    case message::progress_get_position:
        return bar.position;
    default:
        return 0;
    }
}

}  // namespace

namespace window_system {

void init_common_controls() noexcept {}  // the stand-in has no control classes to register

WindowHandle create_dialog(void* instance, unsigned template_id, WindowHandle owner,
                           CDialog* dialog) noexcept {
    const headless::DialogTemplate* found = headless::find_dialog_template(template_id);
    if (instance == nullptr || found == nullptr || dialog == nullptr) return nullptr;
    if (owner != nullptr && find(owner) == nullptr) return nullptr;
    try {
        const WindowHandle handle = new_handle();
        WindowRecord record;
        record.owner = owner;
        record.dialog = dialog;
        record.text = found->caption;
        for (std::size_t i = 0; i < found->control_count; ++i) {
            const headless::DialogControl& control = found->controls[i];
            WindowRecord child;
            child.parent = handle;
            child.id = control.id;
            child.kind = control.kind;
            child.text = control.text;
            child.visible = control.visible;
            const WindowHandle child_handle = new_handle();
            windows.emplace(child_handle, std::move(child));
            record.children.push_back(child_handle);
        }
        windows.emplace(handle, std::move(record));
        dialog->dialog_message(handle, init_dialog_message, 0, reinterpret_cast<std::intptr_t>(dialog));
        return handle;
    } catch (...) {
        return nullptr;
    }
}

bool destroy_window(WindowHandle window) noexcept {
    WindowRecord* record = find(window);
    if (record == nullptr) return false;
    // Owned windows and children go first, as the system destroys them.
    std::vector<WindowHandle> dependants = record->children;
    for (const auto& [handle, other] : windows)
        if (other.owner == window) dependants.push_back(handle);
    for (WindowHandle dependant : dependants) destroy_window(dependant);

    record = find(window);
    if (record == nullptr) return false;
    CDialog* dialog = record->dialog;
    if (record->parent != nullptr) {
        if (WindowRecord* parent = find(record->parent)) {
            auto& siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        }
    }
    windows.erase(window);
    if (queue.active == window) queue.active = nullptr;
    if (dialog != nullptr) dialog->window_destroyed();
    return true;
}

WindowHandle dialog_item(WindowHandle dialog, int id) noexcept {
    const WindowRecord* record = find(dialog);
    if (record == nullptr) return nullptr;
    for (WindowHandle child : record->children)
        if (find(child)->id == id) return child;
    return nullptr;
}

bool set_dialog_item_text(WindowHandle dialog, int id, const char* text) noexcept {
    WindowRecord* item = find(dialog_item(dialog, id));
    if (item == nullptr) return false;
    try {
        item->text = text != nullptr ? text : "";
    } catch (...) {
        return false;
    }
    return true;
}

bool show_window(WindowHandle window, int show_command) noexcept {
    WindowRecord* record = find(window);
    if (record == nullptr) return false;
    const bool was_visible = record->visible;
    record->visible = show_command != show_hide;
    // Showing a top-level window activates it, as the system does; hiding
    // the active one leaves the thread without an active window.
    if (record->parent == nullptr) {
        if (record->visible) queue.active = window;
        else if (queue.active == window) queue.active = nullptr;
    }
    return was_visible;
}

void update_window(WindowHandle) noexcept {}  // nothing to paint

std::intptr_t send_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                           std::intptr_t lparam) noexcept {
    WindowRecord* record = find(window);
    if (record == nullptr) return 0;
    if (record->dialog != nullptr)
        return record->dialog->dialog_message(window, message, wparam, lparam) ? 1 : 0;
    if (record->procedure) {
        try {
            record->procedure(Message{window, message, wparam, lparam, 0, 0, 0});
        } catch (...) {
        }
        return 0;
    }
    if (record->kind == ControlKind::progress_bar)
        return progress_message(*record, message, wparam, lparam);
    if (record->kind == ControlKind::push_button && message == message::button_click) {
        // The button tells its dialog, as a click does.
        const std::uintptr_t command =
            (static_cast<std::uintptr_t>(button_clicked) << 16) | (record->id & 0xFFFF);
        return send_message(record->parent, message::command, command,
                            reinterpret_cast<std::intptr_t>(window));
    }
    return 0;
}

void end_dialog(WindowHandle dialog, int) noexcept { show_window(dialog, show_hide); }

WindowHandle active_window() noexcept { return queue.active; }

WindowHandle set_active_window(WindowHandle window) noexcept {
    const WindowHandle previous = queue.active;
    if (find(window) != nullptr) queue.active = window;
    return previous;
}

WindowHandle root_window(WindowHandle window) noexcept {
    const WindowRecord* record = find(window);
    while (record != nullptr && record->parent != nullptr) {
        window = record->parent;
        record = find(window);
    }
    return record != nullptr ? window : nullptr;
}

bool is_within(WindowHandle dialog, WindowHandle window) noexcept {
    return window != nullptr && root_window(window) == dialog;
}

bool message_waiting() noexcept { return !queue.messages.empty() || queue.quit_pending; }

bool get_message(Message& message) noexcept {
    if (!queue.messages.empty()) {
        message = queue.messages.front();
        queue.messages.pop_front();
        return true;
    }
    if (queue.quit_pending) {
        queue.quit_pending = false;
        message = Message{nullptr, message::quit, static_cast<std::uintptr_t>(queue.quit_code), 0, 0, 0, 0};
        return false;
    }
    // The system would wait here; nothing else can fill this queue, so an
    // empty queue yields a null message instead of hanging the thread.
    message = Message{nullptr, message::null_message, 0, 0, 0, 0, 0};
    return true;
}

void translate_message(const Message&) noexcept {}  // no keyboard layout to apply

void dispatch_message(const Message& message) noexcept {
    if (message.window != nullptr)
        send_message(message.window, message.message, message.wparam, message.lparam);
}

bool is_dialog_message(WindowHandle dialog, Message& message) noexcept {
    if (!is_within(dialog, message.window)) return false;
    if (message.message == message::key_down &&
        (message.wparam == key_escape || message.wparam == key_return)) {
        // Escape and Enter become the dialog's Cancel and OK commands.
        const int command = message.wparam == key_escape ? id_cancel : id_ok;
        send_message(dialog, message::command, static_cast<std::uintptr_t>(command), 0);
        return true;
    }
    dispatch_message(message);
    return true;
}

void post_quit_message(int exit_code) noexcept {
    queue.quit_pending = true;
    queue.quit_code = exit_code;
}

void sleep(unsigned milliseconds) noexcept {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {
thread_local void* thread_framework_state = nullptr;  // see window_system.h
}

void* thread_state() noexcept { return thread_framework_state; }

bool set_thread_state(void* state) noexcept {
    thread_framework_state = state;
    return true;
}

void release_thread_slot() noexcept {}  // a plain thread-local needs no giving back

// A stand-in for the shared hourglass: one address, the same on every load.
void* load_wait_cursor() noexcept {
    static char hourglass;
    return &hourglass;
}

void* set_cursor(void* cursor) noexcept { return std::exchange(queue.cursor, cursor); }

}  // namespace window_system

namespace headless {

WindowState window_state(WindowHandle window) {
    WindowState state;
    if (const WindowRecord* record = find(window)) {
        state.exists = true;
        state.visible = record->visible;
        state.text = record->text;
        state.owner = record->owner;
        state.range_low = record->range_low;
        state.range_high = record->range_high;
        state.position = record->position;
    }
    return state;
}

WindowHandle create_host_window(std::function<void(const Message&)> procedure) {
    const WindowHandle handle = new_handle();
    WindowRecord record;
    record.procedure = std::move(procedure);
    record.visible = true;
    windows.emplace(handle, std::move(record));
    return handle;
}

void post_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                  std::intptr_t lparam) {
    queue.messages.push_back(Message{window, message, wparam, lparam, 0, 0, 0});
}

std::size_t queued_message_count() { return queue.messages.size(); }
int pending_quit_code() { return queue.quit_pending ? queue.quit_code : -1; }
std::size_t window_count() { return windows.size(); }

}  // namespace headless
}  // namespace tarvek::framework
