// The wait window, the wait cursor and the progress dialog through the loaded
// library. The first group runs in both builds; the rest reads the real
// windows back on Windows (under Wine). The cases marked "on X" need a display
// (scripts/test.sh runs the Windows tests under a headless X server) and skip
// without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/library.h"

#if defined(_WIN32)
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <thread>

#include "tests/support/high_memory.h"
#include "tests/support/real_windows.h"
#include "tests/support/stack_probe.h"
#endif

namespace {

using tarvek::test::library;

// ---- both builds: what a host can tell through the exports alone

TEST(WindowSwitch, OffAtLoadSoBothCreatorsReturnNull) {
    // The load state can be observed only until something in the process calls Tarvek_Enable, so
    // no test that enables the windows may run before this one in the same process.
    const auto& lib = library();
    EXPECT_EQ(lib.WaitWindow_Create("text"), nullptr);
    EXPECT_EQ(lib.ProgBar_Create("text"), nullptr);
    // Calls are not counted: the last one decides.
    lib.Tarvek_Enable();
    // Two enables against one disable tell a flag from a counter: a counter would stand at 2 - 1 =
    // 1, still on, and the creators below would return windows.
    lib.Tarvek_Enable();
    lib.Tarvek_Disable();
    EXPECT_EQ(lib.WaitWindow_Create(nullptr), nullptr);
    EXPECT_EQ(lib.ProgBar_Create(nullptr), nullptr);
}

// A host that ignores a null from a creator passes it straight on to the other exports. The
// windows are switched on first, so a switch that is off cannot be what makes these calls
// harmless.
TEST(NullWindowObjects, AreAcceptedEverywhere) {
    const auto& lib = library();
    lib.Tarvek_Enable();
    lib.WaitWindow_Close(nullptr);
    lib.ProgBar_SetState(nullptr, 50);
    EXPECT_EQ(lib.ProgBar_CheckCancel(nullptr), 0);
    lib.ProgBar_Close(nullptr);
    lib.StopWaitCursor(nullptr);
}

// The first check brings up the Cancel button and the second runs with it already on offer. Nobody
// clicks, so both must answer 0.
TEST(ProgressDialog, FirstCheckOffersCancelAndAnswersNo) {
    const auto& lib = library();
    lib.Tarvek_Enable();
    void* dialog = lib.ProgBar_Create("Working");
    ASSERT_NE(dialog, nullptr);
    lib.ProgBar_SetState(dialog, 10);
    EXPECT_EQ(lib.ProgBar_CheckCancel(dialog), 0);
    EXPECT_EQ(lib.ProgBar_CheckCancel(dialog), 0);
    lib.ProgBar_Close(dialog);
}

// The switch gates creation only. Objects made while it was on keep answering and can still be
// closed after it goes off, while a new creation in the same state returns null.
TEST(WindowSwitch, OffWhileOpenLeavesWindowsWorking) {
    const auto& lib = library();
    lib.Tarvek_Enable();
    void* wait = lib.WaitWindow_Create("wait");
    void* progress = lib.ProgBar_Create("progress");
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(progress, nullptr);
    lib.Tarvek_Disable();
    lib.ProgBar_SetState(progress, 70);
    EXPECT_EQ(lib.ProgBar_CheckCancel(progress), 0);
    EXPECT_EQ(lib.WaitWindow_Create("another"), nullptr);
    lib.ProgBar_Close(progress);
    lib.WaitWindow_Close(wait);
}

// SetWaitCursor reports the cursor it replaced, so a host can follow the
// cursor through the exports alone.
TEST(WaitCursor, TwiceThenRestoreWithEachResult) {
    const auto& lib = library();
    void* before = lib.SetWaitCursor();
    // The second call returns what the first one installed, which is how the test learns the
    // hourglass handle without asking the system. It differs from the starting cursor only if the
    // hourglass was not already set on entry.
    void* hourglass = lib.SetWaitCursor();
    ASSERT_NE(hourglass, nullptr);
    EXPECT_NE(hourglass, before);

    lib.StopWaitCursor(hourglass);  // leaves the hourglass
    // SetWaitCursor is the only probe available here, and it is not neutral: it reports the
    // current cursor and installs the hourglass again. That is why the last block restores the old
    // cursor a second time after checking it.
    EXPECT_EQ(lib.SetWaitCursor(), hourglass);
    lib.StopWaitCursor(nullptr);  // leaves it too
    EXPECT_EQ(lib.SetWaitCursor(), hourglass);
    // A null "before" (no cursor yet) cannot be put back: null means "leave
    // it". The Windows case below starts from the arrow instead.
    if (before != nullptr) {
        lib.StopWaitCursor(before);  // the cursor from before the first call
        EXPECT_EQ(lib.SetWaitCursor(), before);
        lib.StopWaitCursor(before);
    }
}

#if defined(_WIN32)

// ---- Windows: the real windows

using tarvek::test::ArtefactFolder;
using tarvek::test::cancel_id;
using tarvek::test::caption;
using tarvek::test::flush_messages;
using tarvek::test::new_dialog;
using tarvek::test::progress_bar_id;
using tarvek::test::progress_text_id;
using tarvek::test::read_file;
using tarvek::test::run_unix;
using tarvek::test::thread_dialogs;
using tarvek::test::UnixResult;
using tarvek::test::wait_text_id;
using tarvek::test::x_display;
using tarvek::test::x_window_when_mapped;

// Gives at most 511 characters, and an empty string when there is no text or the call fails.
std::string window_text(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A top-level window of the "host" that records what is dispatched to it.
struct HostWindow {
    HWND window = nullptr;
    std::vector<UINT> received;  // application messages, in order

    // A visible host becomes the active window and so the owner of dialogs created next. A hidden
    // one serves only as a target for posted messages.
    explicit HostWindow(bool visible) {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = "TarvekTestHost";
        RegisterClassA(&window_class);  // fails harmlessly the second time
        window = CreateWindowExA(0, "TarvekTestHost", "host", WS_OVERLAPPEDWINDOW, 10, 10, 300,
                                 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // The window keeps a raw pointer to this object, so the object must stay at its address
        // while the window lives. Messages sent during CreateWindowExA arrive before this line and
        // find no pointer yet, which is why the procedure tests for null.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        if (visible) {
            ShowWindow(window, SW_SHOW);
            SetActiveWindow(window);
        }
        // Clears what creation and activation queued, so that tests start counting from a quiet
        // queue.
        flush_messages();
    }
    ~HostWindow() {
        // The window may already have been destroyed by other means, so it is checked before being
        // destroyed here.
        if (IsWindow(window)) DestroyWindow(window);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Recording starts at WM_APP, so painting, activation and other ordinary window messages
        // below it do not disturb the counts the pump tests rely on.
        if (self != nullptr && message >= WM_APP) self->received.push_back(message);
        return DefWindowProcA(window, message, wparam, lparam);
    }
};

// Switches the windows on before each test, because other tests leave the switch off and the
// creators would then return null.
class Windows : public ::testing::Test {
protected:
    void SetUp() override { library().Tarvek_Enable(); }
    const tarvek::test::Exports& lib = library();
};

// ---- the templates, read back from the DLL's resources

// Reads a standard DLGTEMPLATE and its DLGITEMTEMPLATEs.
struct TemplateReader {
    // The read position. Each read moves it past the field and nothing checks for the end of the
    // resource, so fields must be read in exactly the order the format stores them.
    const BYTE* at;

    template <class T>
    T take() {
        T value;
        // Copied byte by byte because a field can start at an address that is not a multiple of
        // its size.
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    // Moves up to the next multiple of `to` and stays put when already there. With to = 4, an
    // address ending in 6 has remainder 2 and moves by 2, while one ending in 8 gives (4 - 0) % 4
    // = 0. It works on the address, so the template itself must start on such a boundary.
    void align(std::size_t to) {
        const auto address = reinterpret_cast<std::uintptr_t>(at);
        at += (to - address % to) % to;
    }
    std::string text() {
        std::string result;
        // The terminating zero word is consumed as well, leaving the reader on the next field.
        // Characters outside ASCII become '?', so they show up as a mismatch instead of being
        // silently narrowed.
        for (WORD c; (c = take<WORD>()) != 0;) result += static_cast<char>(c < 0x80 ? c : '?');
        return result;
    }
    // A name or an ordinal: "#ordinal" for the latter, "" for none.
    std::string name_or_ordinal() {
        WORD first;
        // Only peeks: unless this word is the ordinal marker, it is the first character of a
        // string, or the zero that means none, and text() must read it again. The words 0xFFFF,
        // 0x0080 come out as "#128".
        std::memcpy(&first, at, sizeof first);
        if (first == 0xFFFF) {
            at += 2;
            return "#" + std::to_string(take<WORD>());
        }
        return text();
    }
};

// One control as the template should store it. Position and size are in dialog units, not pixels,
// so they do not depend on the screen or the font in use.
struct ExpectedControl {
    WORD id;
    const char* window_class;  // "#128" for a predefined ordinal
    const char* text;
    DWORD style;
    short x, y, cx, cy;
};

struct ExpectedTemplate {
    WORD id;
    short cx, cy;
    std::vector<ExpectedControl> controls;
};

// Template numbers and control numbers are separate: template 6000 holds a control 6000, and 6001
// holds a control 6001. Cancel's style 0x40010000 lacks the WS_VISIBLE bit, 0x10000000, that the
// other controls carry, so the button starts hidden.
const ExpectedTemplate expected_templates[] = {
    {6000, 153, 78,
     {{6000, "#130", "Static test if it cannnnnnnnnnnnnnn have saveral lines", 0x50020001, 7, 7,
       139, 64}}},
    {6001, 269, 79,
     {{6001, "msctls_progress32", "Progress1", 0x50800001, 7, 36, 255, 18},
      {6002, "#130", "Static", 0x50020001, 7, 7, 255, 26},
      {6003, "#128", "Cancel", 0x40010000, 97, 56, 75, 16}}},
};

TEST(DialogTemplates, FrenchStandardFormFieldByField) {
    const auto module = static_cast<HMODULE>(tarvek::test::library_handle());
    for (const ExpectedTemplate& expected : expected_templates) {
        SCOPED_TRACE("template " + std::to_string(expected.id));
        HRSRC resource = FindResourceExA(module, MAKEINTRESOURCEA(5) /* RT_DIALOG */,
                                         MAKEINTRESOURCEA(expected.id),
                                         MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH));
        ASSERT_NE(resource, nullptr) << "no French dialog resource";
        // The pointer refers to the resource inside the loaded module and needs no release. It
        // stays valid while the module is loaded.
        TemplateReader reader{static_cast<const BYTE*>(LockResource(LoadResource(module, resource)))};
        ASSERT_NE(reader.at, nullptr);

        // An extended template starts with the words 1, 0xFFFF.
        WORD first_words[2];
        std::memcpy(first_words, reader.at, sizeof first_words);
        // The extended form lays its fields out differently, so every read below would be
        // meaningless for it. Hence an assertion that stops the test, not an expectation.
        ASSERT_FALSE(first_words[0] == 1 && first_words[1] == 0xFFFF) << "extended template";
        EXPECT_EQ(reader.take<DWORD>(), 0x80C008C0u) << "style";
        EXPECT_EQ(reader.take<DWORD>(), 0u) << "extended style";
        const WORD count = reader.take<WORD>();
        // Must match before the loop below, which reads as many controls as are expected. With
        // fewer in the resource it would run on into unrelated bytes.
        ASSERT_EQ(count, expected.controls.size());
        EXPECT_EQ(reader.take<short>(), 0) << "x";
        EXPECT_EQ(reader.take<short>(), 0) << "y";
        EXPECT_EQ(reader.take<short>(), expected.cx);
        EXPECT_EQ(reader.take<short>(), expected.cy);
        EXPECT_EQ(reader.name_or_ordinal(), "") << "menu";
        EXPECT_EQ(reader.name_or_ordinal(), "") << "window class";
        EXPECT_EQ(reader.text(), caption);
        // The font size and name are present only because the style checked above includes
        // DS_SETFONT, 0x40. Without that bit the controls would follow the caption directly.
        EXPECT_EQ(reader.take<WORD>(), 8) << "font size";
        EXPECT_EQ(reader.text(), "MS Sans Serif");

        for (const ExpectedControl& control : expected.controls) {
            SCOPED_TRACE("control " + std::to_string(control.id));
            // Each control record starts on a 4-byte boundary, but the strings before it are made
            // of 2-byte words and can end halfway between two boundaries.
            reader.align(4);
            EXPECT_EQ(reader.take<DWORD>(), control.style) << "style";
            EXPECT_EQ(reader.take<DWORD>(), 0u) << "extended style";
            EXPECT_EQ(reader.take<short>(), control.x);
            EXPECT_EQ(reader.take<short>(), control.y);
            EXPECT_EQ(reader.take<short>(), control.cx);
            EXPECT_EQ(reader.take<short>(), control.cy);
            EXPECT_EQ(reader.take<WORD>(), control.id);
            EXPECT_EQ(reader.name_or_ordinal(), control.window_class);  // exact, case included
            EXPECT_EQ(reader.name_or_ordinal(), control.text);
            // A count of zero means no extra bytes follow, so the reader can go straight on to
            // aligning for the next control.
            EXPECT_EQ(reader.take<WORD>(), 0) << "creation data";
        }
    }
}

// ---- calling convention of the window exports (null arguments are safe)

#if !defined(_WIN64)
TEST(Windows_CallingConvention, ExportsLeaveTheirArgumentsOnTheStack) {
    const auto& exports = library();
    exports.Tarvek_Disable();  // WaitWindow_Create and ProgBar_Create make nothing
    static const char text[] = "text";
    // In a 32-bit process a pointer fills exactly one 4-byte stack slot, so it can stand in the
    // same list as the integer arguments.
    const auto text_slot = reinterpret_cast<std::uint32_t>(text);
    const struct {
        const char* name;
        const void* function;
        std::vector<std::uint32_t> slots;
    } cases[] = {
        {"WaitWindow_Create", reinterpret_cast<const void*>(exports.WaitWindow_Create), {text_slot}},
        {"WaitWindow_Close", reinterpret_cast<const void*>(exports.WaitWindow_Close), {0}},
        {"StopWaitCursor", reinterpret_cast<const void*>(exports.StopWaitCursor), {0}},
        {"ProgBar_Create", reinterpret_cast<const void*>(exports.ProgBar_Create), {text_slot}},
        {"ProgBar_SetState", reinterpret_cast<const void*>(exports.ProgBar_SetState), {0, 50}},
        {"ProgBar_CheckCancel", reinterpret_cast<const void*>(exports.ProgBar_CheckCancel), {0}},
        {"ProgBar_Close", reinterpret_cast<const void*>(exports.ProgBar_Close), {0}},
    };
    for (const auto& c : cases) {
        // Zero means the caller still has to remove the arguments, as with cdecl. Under stdcall
        // the callee would remove them: 8 bytes for ProgBar_SetState with its two slots, 4 for the
        // exports with one.
        EXPECT_EQ(tarvek_bytes_popped(c.function, c.slots.data(),
                                      static_cast<std::uint32_t>(c.slots.size())),
                  0u)
            << c.name << " removed its arguments: not caller-cleans";
    }
}
#else
// The same test name exists on 64-bit, so the case is reported there as skipped instead of
// vanishing from the results.
TEST(Windows_CallingConvention, ExportsLeaveTheirArgumentsOnTheStack) {
    GTEST_SKIP() << tarvek::test::one_x64_convention;
}
#endif

// ---- switch, text, caption, visibility, owner

TEST(Windows_Switch, OffShowsNothing) {
    const auto& exports = library();
    // Comparing the whole list of dialogs catches a creator that returns null but leaves a window
    // behind. The test does not set the switch itself and relies on finding it off.
    const std::vector<HWND> before = thread_dialogs();
    EXPECT_EQ(exports.WaitWindow_Create("text"), nullptr);
    EXPECT_EQ(exports.ProgBar_Create("text"), nullptr);
    EXPECT_EQ(thread_dialogs(), before);
}

// `text` goes to the creator and `shown` is what the text control must then contain.
struct MessageCase {
    const char* what;
    const char* text;
    const char* shown;
};

// Must be defined before message_cases, which stores pointers into this string when it is
// initialised. At 300 characters it still fits the 512-byte buffer the test reads it back into.
const std::string long_message(300, 'x');
// Null and empty both fall back to the default text, but a single blank counts as a message and is
// shown as it is.
const MessageCase message_cases[] = {
    {"null text", nullptr, "Please wait..."},
    {"empty text", "", "Please wait..."},
    {"one blank is a message", " ", " "},
    {"ordinary message", "Reading firmware.hex", "Reading firmware.hex"},
    {"long message, not cut", long_message.c_str(), long_message.c_str()},
};

TEST_F(Windows, BothWindowsShowTheMessageUnderTheFixedCaption) {
    // The two kinds of window share their create and close signatures, so one loop covers both,
    // and only the id of the text control differs.
    const struct {
        const char* which;
        void* (*create)(const char*);
        void (*close)(void*);
        int text_id;
    } kinds[] = {
        {"wait window", lib.WaitWindow_Create, lib.WaitWindow_Close, wait_text_id},
        {"progress dialog", lib.ProgBar_Create, lib.ProgBar_Close, progress_text_id},
    };
    for (const auto& kind : kinds) {
        for (const MessageCase& c : message_cases) {
            SCOPED_TRACE(std::string(kind.which) + ": " + c.what);
            void* object = nullptr;
            HWND window = new_dialog([&] { return kind.create(c.text); }, &object);
            ASSERT_NE(object, nullptr);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window_text(window), caption);
            char shown[512] = {};
            GetDlgItemTextA(window, kind.text_id, shown, sizeof shown);
            EXPECT_STREQ(shown, c.shown);
            EXPECT_TRUE(IsWindowVisible(window));
            EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU, 0) << "close box";
            kind.close(object);
            // Close has to destroy the window before it returns. A window that was merely hidden
            // would still pass IsWindow and fail here.
            EXPECT_FALSE(IsWindow(window)) << "close left the window";
        }
    }
}

TEST_F(Windows, OwnedByTheActiveWindowOrByNone) {
    void* object = nullptr;
    HWND unowned = new_dialog([&] { return lib.WaitWindow_Create("alone"); }, &object);
    ASSERT_NE(unowned, nullptr);
    // With no active window in this thread there is nothing to own the dialog. The test therefore
    // depends on no earlier window still being active at this point.
    EXPECT_EQ(GetWindow(unowned, GW_OWNER), nullptr);
    lib.WaitWindow_Close(object);

    HostWindow host(true);
    ASSERT_EQ(GetActiveWindow(), host.window);
    HWND wait = new_dialog([&] { return lib.WaitWindow_Create("owned"); }, &object);
    EXPECT_EQ(GetWindow(wait, GW_OWNER), host.window);
    lib.WaitWindow_Close(object);

    // The owner is whichever window is active at the moment of creation, so the host is made
    // active again explicitly instead of relying on where activation went when the wait window
    // closed.
    SetActiveWindow(host.window);
    void* progress = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("owned"); }, &progress);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), host.window);
    EXPECT_EQ(GetActiveWindow(), dialog) << "the progress dialog becomes active";
    lib.ProgBar_Close(progress);
}

// The first wait window becomes the active window when it shows, so the
// second is owned by it: closing the second leaves the first, while closing
// the first takes the second's window along (the system destroys owned
// windows with their owner), and the second object still closes safely.
TEST_F(Windows, TwoWaitWindowsAndTheirOwnership) {
    // Both closing orders are run from a fresh pair, because the ownership between the windows
    // makes their outcomes differ.
    for (const bool close_first_first : {false, true}) {
        SCOPED_TRACE(close_first_first ? "first closed first" : "second closed first");
        void* first = nullptr;
        void* second = nullptr;
        HWND first_window = new_dialog([&] { return lib.WaitWindow_Create("first"); }, &first);
        HWND second_window = new_dialog([&] { return lib.WaitWindow_Create("second"); }, &second);
        ASSERT_NE(first_window, nullptr);
        ASSERT_NE(second_window, nullptr);
        ASSERT_NE(first_window, second_window);
        EXPECT_EQ(GetWindow(second_window, GW_OWNER), first_window);
        if (close_first_first) {
            lib.WaitWindow_Close(first);
            EXPECT_FALSE(IsWindow(first_window));
            EXPECT_FALSE(IsWindow(second_window)) << "an owned window outlived its owner";
            lib.WaitWindow_Close(second);
        } else {
            lib.WaitWindow_Close(second);
            EXPECT_FALSE(IsWindow(second_window));
            EXPECT_TRUE(IsWindowVisible(first_window));
            lib.WaitWindow_Close(first);
            EXPECT_FALSE(IsWindow(first_window));
        }
    }
}

// ---- the bar and the Cancel button

TEST_F(Windows, BarRangeAndPositionReadBack) {
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("bar"); }, &object);
    ASSERT_NE(dialog, nullptr);
    HWND bar = GetDlgItem(dialog, progress_bar_id);
    ASSERT_NE(bar, nullptr);
    PBRANGE range{};
    // With TRUE as its first parameter the message returns the low limit, but the structure
    // receives both limits.
    SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0) << "empty right after creation";

    // Values outside 0 to 100 are held at the nearer end: 150 shows as 100 and -5 as 0. Each
    // expected position differs from the one before it (0, then 50, 100, 0, 100, 0), so a call
    // that did nothing would be noticed.
    const struct {
        std::int32_t set;
        LRESULT shown;
    } positions[] = {{50, 50}, {150, 100}, {-5, 0}, {100, 100}, {0, 0}};
    for (const auto& p : positions) {
        SCOPED_TRACE("position " + std::to_string(p.set));
        lib.ProgBar_SetState(object, p.set);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), p.shown);
    }
    lib.ProgBar_Close(object);
}

#if defined(_WIN64)
// Window objects that lie above 4 GiB go through every export whole: a
// pointer kept in 32 bits anywhere (a window's user data, a handle map)
// would be cut and lose the object.
TEST_F(Windows, ObjectsAboveFourGiBWorkThroughEveryExport) {
    const tarvek::test::HighMemory high;
    // If the heap handed out low addresses, a pointer cut to 32 bits would survive unchanged and
    // the test would prove nothing, so it stops here.
    ASSERT_TRUE(high.heap_is_high()) << "the heap stays below 4 GiB";
    const auto above = [](const void* object) { return reinterpret_cast<std::uintptr_t>(object) >> 32 != 0; };

    void* progress = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("high"); }, &progress);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(above(progress)) << progress;
    lib.ProgBar_SetState(progress, 40);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, progress_bar_id), PBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(lib.ProgBar_CheckCancel(progress), 0);
    // Posted, not sent, so that the click waits in the queue and the next check has to dispatch
    // it. It comes after the first check because a click counts only once Cancel has been offered.
    PostMessageA(GetDlgItem(dialog, cancel_id), BM_CLICK, 0, 0);
    EXPECT_EQ(lib.ProgBar_CheckCancel(progress), 1);
    lib.ProgBar_Close(progress);
    EXPECT_FALSE(IsWindow(dialog));

    void* wait = nullptr;
    HWND wait_dialog = new_dialog([&] { return lib.WaitWindow_Create("high"); }, &wait);
    ASSERT_NE(wait_dialog, nullptr);
    EXPECT_TRUE(above(wait)) << wait;
    lib.WaitWindow_Close(wait);
    EXPECT_FALSE(IsWindow(wait_dialog));

    // A cursor handle comes back whole, and goes back whole.
    void* before = lib.SetWaitCursor();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    lib.StopWaitCursor(before);
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(before));
}
#endif

TEST_F(Windows, CancelHiddenUntilTheFirstCheck) {
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("cancel"); }, &object);
    HWND cancel = GetDlgItem(dialog, cancel_id);
    ASSERT_NE(cancel, nullptr);
    lib.ProgBar_SetState(object, 30);
    // IsWindowVisible also requires the parent to be visible. The true result after the check
    // shows that the dialog is on screen, so it is the button itself that is hidden at this point.
    EXPECT_FALSE(IsWindowVisible(cancel));
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    EXPECT_TRUE(IsWindowVisible(cancel));
    lib.ProgBar_Close(object);
}

TEST_F(Windows, ClickOnOfferedCancelIsReportedFromThenOn) {
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("click"); }, &object);
    HWND cancel = GetDlgItem(dialog, cancel_id);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // offers Cancel
    PostMessageA(cancel, BM_CLICK, 0, 0);  // reaches the button through the pump
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 1);
    // The request is kept once made: later checks report it again without another click, so a host
    // may miss one answer and still see the cancel.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lib.ProgBar_CheckCancel(object), 1) << "call " << i;
    lib.ProgBar_Close(object);
}

TEST_F(Windows, ClickBeforeCancelIsOfferedIsIgnored) {
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("early"); }, &object);
    HWND cancel = GetDlgItem(dialog, cancel_id);
    // Sends what the button would send its dialog, because a hidden button cannot be clicked by a
    // user. The first check then offers Cancel, and the second shows that the early click was not
    // saved up for later.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cancel_id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel));
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    lib.ProgBar_Close(object);
}

TEST_F(Windows, OkAndCancelCommandsTakeTheDefaultPath) {
    // Escape through the pump's dialog keyboard handling, then the two
    // commands sent directly: the dialog ends (hides) but no request is made.
    const struct {
        // The key is posted because the keyboard handling sits in the pump and a sent message
        // would bypass it. The two commands are sent and take effect before the next check.
        const char* what;
        std::function<void(HWND)> send;
    } cases[] = {
        {"Escape key", [](HWND dialog) { PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"IDCANCEL", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }},
        {"IDOK", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        void* object = nullptr;
        HWND dialog = new_dialog([&] { return lib.ProgBar_Create("keys"); }, &object);
        EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // Cancel offered
        // A check dispatches a single message. Whatever showing Cancel queued has to go first, or
        // the next check would spend its turn on that and leave the Escape key waiting.
        flush_messages();
        c.send(dialog);
        EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
        EXPECT_FALSE(IsWindowVisible(dialog)) << "the default handling did not run";
        // The default handling only hides the dialog. Its window still exists, so the object can
        // go on answering checks until the host closes it.
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
        lib.ProgBar_Close(object);
    }
}

// ---- the pump

TEST_F(Windows, EachCheckDispatchesExactlyOneWaitingMessage) {
    HostWindow host(false);
    void* object = lib.ProgBar_Create("pump");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    // The first check shows the Cancel button and may leave messages behind. Once they are
    // drained, the three posted below are the ones the next checks find.
    flush_messages();
    for (UINT i = 0; i < 3; ++i) PostMessageA(host.window, WM_APP + i, 0, 0);
    for (std::size_t call = 1; call <= 3; ++call) {
        lib.ProgBar_CheckCancel(object);
        // After check n the host must have received exactly n messages: after the second, WM_APP
        // and WM_APP + 1. A pump that drained the queue would show 3 after the first check, and
        // one that found nothing would show 0.
        ASSERT_EQ(host.received.size(), call) << "after check " << call;
        EXPECT_EQ(host.received.back(), WM_APP + call - 1);
    }
    lib.ProgBar_Close(object);
}

TEST_F(Windows, QuitTakenByTheCheckIsPostedAgainWithCodeZero) {
    HostWindow host(false);
    void* object = lib.ProgBar_Create("quit");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    flush_messages();

    PostMessageA(host.window, WM_APP, 0, 0);
    // The system hands out a quit only when no posted messages are left, so the host's message
    // comes first. The code 7 is chosen to differ from the 0 expected after the quit has been
    // posted again.
    PostQuitMessage(7);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // the host's message first
    EXPECT_EQ(host.received.size(), 1u);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // takes the quit, posts it again
    // Every check that meets the quit takes it and posts it again, so it survives any number of
    // checks and is never lost to the host.
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // and again

    // The host's own loop still gets its quit, now with code 0.
    MSG message{};
    bool quit_seen = false;
    // A loop of its own, because flush_messages would remove the quit without reporting it. It
    // stops at the quit to keep the message for the check on its code.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit_seen = true;
            EXPECT_EQ(message.wParam, 0u);
            break;
        }
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(quit_seen);
    lib.ProgBar_Close(object);
}

TEST_F(Windows, DialogGoneWithItsOwnerIsHandledSafely) {
    auto host = std::make_unique<HostWindow>(true);
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("orphan"); }, &object);
    ASSERT_EQ(GetWindow(dialog, GW_OWNER), host->window);
    host.reset();  // destroys the owner, and with it the dialog
    EXPECT_FALSE(IsWindow(dialog));
    // The object outlives its window here. Setting a position, checking and closing must all
    // accept that, and with no window left to click in the check answers 0.
    lib.ProgBar_SetState(object, 40);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    lib.ProgBar_Close(object);
}

// Windows belong to the thread that made them; the framework's bookkeeping
// for a thread goes when the thread ends, and the other threads keep theirs.
TEST_F(Windows, AnotherThreadHasItsOwnDialogsAndEndsCleanly) {
    void* mine = lib.ProgBar_Create("main thread");
    ASSERT_NE(mine, nullptr);
    bool made = false;
    // Starts at -1 so that a worker that never reached its check cannot be mistaken for the
    // expected answer 0.
    int answer = -1;
    std::thread worker([&] {
        void* dialog = lib.ProgBar_Create("worker thread");
        made = dialog != nullptr;
        lib.ProgBar_SetState(dialog, 60);
        answer = lib.ProgBar_CheckCancel(dialog);
        lib.ProgBar_Close(dialog);
    });
    // Results are read only after the join, which also makes the worker's writes to `made` and
    // `answer` visible here without a lock.
    worker.join();
    EXPECT_TRUE(made);
    EXPECT_EQ(answer, 0);
    // The worker's thread has ended by now, so this shows that its cleanup left this thread's
    // dialog working.
    EXPECT_EQ(lib.ProgBar_CheckCancel(mine), 0);
    lib.ProgBar_Close(mine);
}

// ---- the wait cursor, read back with GetCursor

TEST(Windows_WaitCursor, GetCursorFollowsTheExports) {
    const auto& lib = library();
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    HCURSOR hourglass = LoadCursorA(nullptr, MAKEINTRESOURCEA(32514));
    // A known, non-null starting cursor, so that the first call has something to report and the
    // matching restore has something to put back.
    SetCursor(arrow);
    void* first = lib.SetWaitCursor();
    EXPECT_EQ(first, arrow);
    EXPECT_EQ(GetCursor(), hourglass);
    void* second = lib.SetWaitCursor();
    EXPECT_EQ(second, hourglass);
    // Nested use: the inner pair gets the hourglass back and so leaves it showing, and only
    // restoring the outer result brings the arrow back.
    lib.StopWaitCursor(second);
    EXPECT_EQ(GetCursor(), hourglass);
    lib.StopWaitCursor(nullptr);
    EXPECT_EQ(GetCursor(), hourglass);
    lib.StopWaitCursor(first);
    EXPECT_EQ(GetCursor(), arrow);
    lib.Tarvek_Disable();  // the switch is not consulted
    EXPECT_EQ(lib.SetWaitCursor(), arrow);
    EXPECT_EQ(GetCursor(), hourglass);
}

// ---- on X: real input, screenshots

class OnX : public Windows {
protected:
    void SetUp() override {
        if (!x_display()) GTEST_SKIP() << "no X display";
        Windows::SetUp();
    }

    unsigned long mapped(HWND window) { return x_window_when_mapped(window); }

    // Saves a PNG of the X window and checks it has the window's size.
    void screenshot(HWND window, unsigned long id, const std::string& name) {
        const ArtefactFolder folder;
        const std::string png = folder.unix_path + "/" + name + ".png";
        const UnixResult shot = run_unix(
            "xwd -silent -id " + std::to_string(id) + " | convert xwd:- png:" + png, flush_messages);
        // A failed assertion here leaves only this helper. The calling test carries on and still
        // closes its window.
        ASSERT_TRUE(shot.finished && shot.status == 0) << shot.output;
        const std::string image = read_file(folder.windows + "\\" + name + ".png");
        // Width and height end at byte 24 of a PNG: 8 bytes of signature, 4 of length, 4 of chunk
        // type, then two 4-byte numbers at offsets 16 and 20.
        ASSERT_GE(image.size(), 24u);
        ASSERT_EQ(image.substr(1, 3), "PNG");
        auto big_endian = [&](std::size_t at) {
            // The casts to unsigned char keep bytes from 0x80 up from turning negative and
            // spoiling the result. The bytes 00 00 01 9A give 256 + 154 = 410.
            return static_cast<long>(static_cast<unsigned char>(image[at]) << 24 |
                                     static_cast<unsigned char>(image[at + 1]) << 16 |
                                     static_cast<unsigned char>(image[at + 2]) << 8 |
                                     static_cast<unsigned char>(image[at + 3]));
        };
        RECT rect{};
        GetWindowRect(window, &rect);
        // GetWindowRect includes the caption and frame, and so does the captured X window, so the
        // two sizes can be compared directly.
        EXPECT_EQ(big_endian(16), rect.right - rect.left) << "width";
        EXPECT_EQ(big_endian(20), rect.bottom - rect.top) << "height";
    }
};

TEST_F(OnX, ScreenshotOfTheWaitWindow) {
    void* object = nullptr;
    HWND window = new_dialog(
        [&] { return lib.WaitWindow_Create("Reading firmware.hex into the image buffer"); },
        &object);
    ASSERT_NE(window, nullptr);
    const unsigned long id = mapped(window);
    if (id == 0) GTEST_SKIP() << "Wine put the window on its null driver, not on X";
    screenshot(window, id, "wait-window");
    lib.WaitWindow_Close(object);
}

TEST_F(OnX, ScreenshotOfTheProgressDialog) {
    void* object = nullptr;
    HWND window = new_dialog(
        [&] { return lib.ProgBar_Create("Writing firmware.hex: 40 of 100 blocks"); }, &object);
    ASSERT_NE(window, nullptr);
    lib.ProgBar_SetState(object, 40);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // shows Cancel
    const unsigned long id = mapped(window);
    if (id == 0) GTEST_SKIP() << "Wine put the window on its null driver, not on X";
    screenshot(window, id, "progress-dialog");
    lib.ProgBar_Close(object);
}

TEST_F(OnX, RealMouseClickOnCancel) {
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("Click Cancel"); }, &object);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);  // shows Cancel
    const unsigned long id = mapped(dialog);
    if (id == 0) GTEST_SKIP() << "Wine put the window on its null driver, not on X";

    // The button's centre, relative to the X window (which holds the caption).
    RECT whole{}, button{};
    GetWindowRect(dialog, &whole);
    GetWindowRect(GetDlgItem(dialog, cancel_id), &button);
    // Both rectangles are in screen coordinates, so subtracting the dialog's corner makes the
    // point relative to it. A button from 200 to 300 in a dialog starting at 150 gives 250 - 150 =
    // 100.
    const long x = (button.left + button.right) / 2 - whole.left;
    const long y = (button.top + button.bottom) / 2 - whole.top;

    std::int32_t answer = 0;
    // Keeps the first answer that is not zero and makes no more calls after it. It also serves as
    // the step of run_unix, so while the mouse tool runs, messages move through the library's own
    // pump and not through flush_messages.
    const auto check = [&] { answer = answer != 0 ? answer : lib.ProgBar_CheckCancel(object); };
    const UnixResult clicked = run_unix("xdotool mousemove --window " + std::to_string(id) + " " +
                                            std::to_string(x) + " " + std::to_string(y) +
                                            " click 1",
                                        check);
    ASSERT_TRUE(clicked.finished && clicked.status == 0) << clicked.output;
    // The click's messages arrive over the next checks.
    for (DWORD started = GetTickCount(); answer == 0 && GetTickCount() - started < 10000;) {
        // One check dispatches one message, and a real click arrives as several, so many calls may
        // be needed before the button reports it.
        check();
        Sleep(5);
    }
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 1);
    lib.ProgBar_Close(object);
}

TEST_F(OnX, RealEscapeKeyDoesNotRequestCancel) {
    void* object = nullptr;
    HWND dialog = new_dialog([&] { return lib.ProgBar_Create("Press Escape"); }, &object);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(lib.ProgBar_CheckCancel(object), 0);
    const unsigned long id = mapped(dialog);
    if (id == 0) GTEST_SKIP() << "Wine put the window on its null driver, not on X";

    std::int32_t answer = 0;
    // Collects the answers of all checks, so a request reported by even one of them, before or
    // after the dialog hides, fails the test at the end.
    const auto check = [&] { answer |= lib.ProgBar_CheckCancel(object); };
    // The key goes to whichever window has the focus, so the command waits until the dialog has it
    // before pressing Escape.
    const UnixResult pressed = run_unix(
        "xdotool windowfocus --sync " + std::to_string(id) + "; xdotool key Escape", check);
    ASSERT_TRUE(pressed.finished && pressed.status == 0) << pressed.output;
    // Escape ends the dialog the default way, which hides it.
    for (DWORD started = GetTickCount(); IsWindowVisible(dialog) && GetTickCount() - started < 10000;) {
        check();
        Sleep(5);
    }
    // Proves that the key arrived. Without this, an answer of 0 could simply mean that nothing was
    // ever pressed.
    EXPECT_FALSE(IsWindowVisible(dialog)) << "Escape did not reach the dialog";
    // One more check after the dialog has hidden, in case the request would be reported only then.
    check();
    EXPECT_EQ(answer, 0);
    lib.ProgBar_Close(object);
}

#endif  // _WIN32

}  // namespace
