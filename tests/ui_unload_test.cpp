// A host that unloads the library while one of its windows is still open,
// then goes on with its own message loop: the window stays the host's, with
// the system's default dialog handling, and nothing reaches the unloaded
// module's code (before, the next message to the dialog ran its dialog
// procedure in the unmapped DLL and the host died). Each case needs a process
// in which the library is not loaded yet: CTest runs every case in a process
// of its own; run together, each case unloads the library again at its end.
// With an X display (scripts/test.sh) the cases also click with xdotool.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/library.h"
#include "tests/support/real_windows.h"

namespace {

using tarvek::test::cancel_id;
using tarvek::test::flush_messages;
using tarvek::test::new_dialog;
using tarvek::test::progress_bar_id;
using tarvek::test::run_unix;
using tarvek::test::x_display;
using tarvek::test::x_window_when_mapped;

// The host's death is reported, and ends the test program at once. A crash
// would start Wine's debugger, which waits for ever with no one to answer
// it; and a fault inside a window procedure that the system calls back (the
// bar's paint, say) is passed over by Wine, which then calls it again and
// again: without the library's hold on the common controls, the progress
// dialog cases spun so until CTest's time limit. Running code at an address
// where nothing is mapped is the sign in both cases, caught before any
// handler of Wine's sees it.
void report_the_host_died(const EXCEPTION_RECORD& record) {
    std::fprintf(stderr, "the host died: exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
}

LONG WINAPI on_first_chance(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
        record.ExceptionInformation[1] == reinterpret_cast<ULONG_PTR>(record.ExceptionAddress))
        report_the_host_died(record);
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* exception) {
    report_the_host_died(*exception->ExceptionRecord);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The window exports of one load of the library, bound by name.
struct WindowLibrary {
    void* handle = nullptr;
    tarvek_Tarvek_Enable_fn Tarvek_Enable = nullptr;
    tarvek_WaitWindow_Create_fn WaitWindow_Create = nullptr;
    tarvek_WaitWindow_Close_fn WaitWindow_Close = nullptr;
    tarvek_ProgBar_Create_fn ProgBar_Create = nullptr;
    tarvek_ProgBar_SetState_fn ProgBar_SetState = nullptr;
    tarvek_ProgBar_CheckCancel_fn ProgBar_CheckCancel = nullptr;
    tarvek_ProgBar_Close_fn ProgBar_Close = nullptr;

    template <class Function>
    void bind(const char* name, Function& slot) {
        slot = reinterpret_cast<Function>(tarvek::test::library_export(handle, name));
        EXPECT_NE(slot, nullptr) << "export missing: " << name;
    }

    // False when the file or an export is missing.
    bool load() {
        handle = tarvek::test::load_library_file();
        if (handle == nullptr) return false;
        bind("Tarvek_Enable", Tarvek_Enable);
        bind("WaitWindow_Create", WaitWindow_Create);
        bind("WaitWindow_Close", WaitWindow_Close);
        bind("ProgBar_Create", ProgBar_Create);
        bind("ProgBar_SetState", ProgBar_SetState);
        bind("ProgBar_CheckCancel", ProgBar_CheckCancel);
        bind("ProgBar_Close", ProgBar_Close);
        return !::testing::Test::HasFailure();
    }
};

bool library_loaded() { return GetModuleHandleA("Tarvek.dll") != nullptr; }

// A subclass that the host puts on a window: it records every message that
// reaches the window, then hands it to the window's own procedure.
class MessageSpy {
public:
    explicit MessageSpy(HWND window) : window_(window) {
        SetPropA(window_, property, this);
        original_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure)));
    }
    ~MessageSpy() {
        if (!IsWindow(window_)) return;
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        RemovePropA(window_, property);
    }
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    std::size_t count(UINT message) const {
        std::size_t found = 0;
        for (UINT seen : seen_) found += seen == message ? 1 : 0;
        return found;
    }

private:
    static constexpr const char* property = "TarvekTestMessageSpy";
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = static_cast<MessageSpy*>(GetPropA(window, property));
        self->seen_.push_back(message);
        return CallWindowProcA(self->original_, window, message, wparam, lparam);
    }

    HWND window_;
    WNDPROC original_ = nullptr;
    std::vector<UINT> seen_;
};

struct UnloadCase {
    const char* name;
    bool progress;             // the progress dialog (bar and Cancel) or the wait window
    bool from_another_thread;  // FreeLibrary on a thread that made no window
};

const UnloadCase unload_cases[] = {
    {"ProgressDialogUnloadedOnItsThread", true, false},
    {"ProgressDialogUnloadedOnAnotherThread", true, true},
    {"WaitWindowUnloadedOnItsThread", false, false},
    {"WaitWindowUnloadedOnAnotherThread", false, true},
};

void PrintTo(const UnloadCase& row, std::ostream* out) { *out << row.name; }

// What the host sends its window after the unload, and the message that must
// then have reached the dialog: the system's handling runs, the library's
// would have hidden the dialog on Cancel, Escape and IDCANCEL.
struct Input {
    const char* what;
    bool needs_cancel_button;
    void (*send)(HWND dialog);
    UINT reaches_dialog;
};

const Input inputs[] = {
    {"BM_CLICK posted to Cancel", true,
     [](HWND dialog) { PostMessageA(GetDlgItem(dialog, cancel_id), BM_CLICK, 0, 0); }, WM_COMMAND},
    {"BM_CLICK sent to Cancel", true,
     [](HWND dialog) { SendMessageA(GetDlgItem(dialog, cancel_id), BM_CLICK, 0, 0); }, WM_COMMAND},
    {"IDCANCEL sent", false, [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); },
     WM_COMMAND},
    {"Escape through IsDialogMessage", false,
     [](HWND dialog) {
         MSG key{dialog, WM_KEYDOWN, VK_ESCAPE, 0, GetTickCount(), {0, 0}};
         IsDialogMessageA(dialog, &key);
     },
     WM_COMMAND},
    // The system's handling turns it into IDCANCEL.
    {"WM_CLOSE posted", false, [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }, WM_COMMAND},
    {"repainted with its controls", false,
     [](HWND dialog) {
         RedrawWindow(dialog, nullptr, nullptr,
                      RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
     },
     WM_PAINT},
};

// The host's own loop, for a while: input from X arrives over several passes.
void pump_for(DWORD milliseconds) {
    for (const DWORD started = GetTickCount(); GetTickCount() - started < milliseconds;) {
        flush_messages();
        Sleep(5);
    }
}

// A real click on `target` (a window inside `dialog`, or the dialog), with
// xdotool on the dialog's X window; the host's loop runs meanwhile. False
// when Wine did not put the dialog on X.
bool click_on_x(HWND dialog, HWND target) {
    const unsigned long id = x_window_when_mapped(dialog);
    if (id == 0) return false;
    // The target's centre, relative to the X window (which holds the caption).
    RECT whole{}, inside{};
    GetWindowRect(dialog, &whole);
    GetWindowRect(target, &inside);
    const long x = (inside.left + inside.right) / 2 - whole.left;
    const long y = (inside.top + inside.bottom) / 2 - whole.top;
    const auto clicked = run_unix("xdotool mousemove --window " + std::to_string(id) + " " +
                                      std::to_string(x) + " " + std::to_string(y) + " click 1",
                                  flush_messages);
    EXPECT_TRUE(clicked.finished && clicked.status == 0) << clicked.output;
    return true;
}

// After the unload: the library loads again and its windows work as before.
void load_again_and_use() {
    WindowLibrary again;
    ASSERT_TRUE(again.load());
    again.Tarvek_Enable();
    void* progress = nullptr;
    HWND dialog = new_dialog([&] { return again.ProgBar_Create("again"); }, &progress);
    ASSERT_NE(dialog, nullptr);
    again.ProgBar_SetState(progress, 60);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, progress_bar_id), PBM_GETPOS, 0, 0), 60);
    EXPECT_EQ(again.ProgBar_CheckCancel(progress), 0);
    PostMessageA(GetDlgItem(dialog, cancel_id), BM_CLICK, 0, 0);
    EXPECT_EQ(again.ProgBar_CheckCancel(progress), 1);
    again.ProgBar_Close(progress);
    EXPECT_FALSE(IsWindow(dialog));

    void* wait = nullptr;
    HWND wait_dialog = new_dialog([&] { return again.WaitWindow_Create("again"); }, &wait);
    ASSERT_NE(wait_dialog, nullptr);
    again.WaitWindow_Close(wait);
    EXPECT_FALSE(IsWindow(wait_dialog));
    tarvek::test::unload_library_file(again.handle);
    EXPECT_FALSE(library_loaded());
}

class WindowLeftOpenAtUnload : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(WindowLeftOpenAtUnload, StaysTheHostsWithTheSystemsDialogHandling) {
    if (library_loaded()) GTEST_SKIP() << "library loaded already in this process";
    AddVectoredExceptionHandler(1, on_first_chance);
    SetUnhandledExceptionFilter(on_unhandled);
    const UnloadCase& row = GetParam();
    // This program does not load the common controls library (the progress
    // bar's code) of its own: in a fresh process only the library holds it.
    const bool host_has_common_controls = GetModuleHandleA("comctl32.dll") != nullptr;

    WindowLibrary library;
    ASSERT_TRUE(library.load());
    library.Tarvek_Enable();
    void* object = nullptr;
    const auto create = row.progress ? library.ProgBar_Create : library.WaitWindow_Create;
    HWND dialog = new_dialog([&] { return create("left open"); }, &object);
    ASSERT_NE(dialog, nullptr);
    if (row.progress) {
        library.ProgBar_SetState(object, 40);
        EXPECT_EQ(library.ProgBar_CheckCancel(object), 0);  // shows Cancel
    }
    flush_messages();

    if (row.from_another_thread) {
        std::thread unloader([&] { tarvek::test::unload_library_file(library.handle); });
        unloader.join();
    } else {
        tarvek::test::unload_library_file(library.handle);
    }
    ASSERT_FALSE(library_loaded()) << "FreeLibrary left the library loaded";

    pump_for(50);
    ASSERT_TRUE(IsWindow(dialog)) << "the unload closed the host's window";
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_DLGPROC), 0) << "the library's dialog procedure is left";

    MessageSpy dialog_spy(dialog);
    for (const Input& input : inputs) {
        if (input.needs_cancel_button && !row.progress) continue;
        SCOPED_TRACE(input.what);
        const std::size_t before = dialog_spy.count(input.reaches_dialog);
        input.send(dialog);
        flush_messages();
        EXPECT_GT(dialog_spy.count(input.reaches_dialog), before) << "did not reach the dialog";
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the library's handling ended the dialog";
    }

    if (row.progress) {
        // The bar's window procedure is the common controls library's, which
        // the library's import no longer holds.
        if (!host_has_common_controls) {
            EXPECT_NE(GetModuleHandleA("comctl32.dll"), nullptr) << "the common controls went with the library";
        }
        HWND bar = GetDlgItem(dialog, progress_bar_id);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 40);
        SendMessageA(bar, PBM_SETPOS, 70, 0);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 70);
    }

    if (x_display()) {
        // On Cancel, or on the wait window's text, which lets clicks through
        // to the dialog.
        HWND target = row.progress ? GetDlgItem(dialog, cancel_id) : dialog;
        std::unique_ptr<MessageSpy> button_spy;
        if (target != dialog) button_spy = std::make_unique<MessageSpy>(target);
        const MessageSpy& target_spy = button_spy ? *button_spy : dialog_spy;
        const std::size_t clicks_before = target_spy.count(WM_LBUTTONUP);
        const std::size_t commands_before = dialog_spy.count(WM_COMMAND);
        if (click_on_x(dialog, target)) {
            for (const DWORD started = GetTickCount();
                 target_spy.count(WM_LBUTTONUP) == clicks_before && GetTickCount() - started < 10000;)
                pump_for(5);
            EXPECT_GT(target_spy.count(WM_LBUTTONUP), clicks_before) << "the click did not arrive";
            if (row.progress) {
                EXPECT_GT(dialog_spy.count(WM_COMMAND), commands_before) << "the button did not tell the dialog";
            }
            pump_for(100);
            EXPECT_TRUE(IsWindowVisible(dialog));
        }
    }

    // The window is the host's to end.
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(dialog));
    flush_messages();

    load_again_and_use();
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowLeftOpenAtUnload, ::testing::ValuesIn(unload_cases),
                         [](const ::testing::TestParamInfo<UnloadCase>& row) { return row.param.name; });

}  // namespace
