// The native build's headless window system under the wait window and the
// progress dialog: the same state machine as the real windows, driven here
// the way a user and a host would drive those (clicks, keys, posted
// messages, a quit), and read back from the window records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/enable_switch.h"
#include "framework/headless_window_system.h"
#include "framework/win_app.h"
#include "ui/progress_dialog.h"
#include "ui/resource.h"
#include "ui/wait_window.h"

namespace {

namespace framework = tarvek::framework;
namespace headless = tarvek::framework::headless;
using framework::CWnd;
using framework::WindowHandle;

// The framework needs an application object and a started module, as the
// library's entry provides them.
void module_anchor() {}
// The member is constructed before the constructor body runs, so the application exists when
// module_enter() is called, and module_leave() runs before the application is destroyed.
struct Module {
    framework::CWinApp application;
    Module() { framework::module_enter(reinterpret_cast<void*>(&module_anchor)); }
    ~Module() { framework::module_leave(); }
};
Module module;

// Each test starts with windows switched on, because the switch outlives a test and the first one
// leaves it off. Windows and queued messages are not reset here, so tests close what they open,
// and several of them count from zero.
class Headless : public ::testing::Test {
protected:
    void SetUp() override { tarvek::set_windows_enabled(true); }
};

WindowHandle item(const framework::CDialog* dialog, int id) {
    return framework::window_system::dialog_item(dialog->m_hWnd, id);
}

// Packs the wparam of a command message: the notification code above bit 15, the control id below
// it. command(5, 1) gives 65536 + 5 = 65541. The id must lie in 0 to 65535, or it would spill into
// the code.
std::uintptr_t command(int id, unsigned code) {
    return static_cast<std::uintptr_t>(code) << 16 | static_cast<std::uintptr_t>(id);
}

TEST_F(Headless, SwitchOffMakesNoWindowAndNoObject) {
    tarvek::set_windows_enabled(false);
    const std::size_t windows = headless::window_count();
    EXPECT_EQ(tarvek::create_wait_window("text"), nullptr);
    EXPECT_EQ(tarvek::create_progress_dialog("text"), nullptr);
    EXPECT_EQ(headless::window_count(), windows);
}

// The caption is fixed, and the given text goes only to the text control. Null and the empty
// string select the default there, while a single space is shown as it is: what counts is
// emptiness, not blankness.
TEST_F(Headless, MessageCaptionVisibilityAndClose) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {{nullptr, "Please wait..."}, {"", "Please wait..."}, {" ", " "}, {"Working", "Working"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? std::string("\"") + c.text + "\"" : "null");
        framework::CDialog* wait = tarvek::create_wait_window(c.text);
        tarvek::ProgressDialog* progress = tarvek::create_progress_dialog(c.text);
        ASSERT_NE(wait, nullptr);
        ASSERT_NE(progress, nullptr);
        for (auto [dialog, text_id] : {std::pair<framework::CDialog*, int>{wait, IDC_WAIT_TEXT},
                                       {progress, IDC_PROGRESS_TEXT}}) {
            const headless::WindowState window = headless::window_state(dialog->m_hWnd);
            EXPECT_TRUE(window.visible);
            EXPECT_EQ(window.text, "Please wait...");
            EXPECT_EQ(headless::window_state(item(dialog, text_id)).text, c.shown);
        }
        const WindowHandle wait_window = wait->m_hWnd;
        const WindowHandle progress_window = progress->m_hWnd;
        // The wait window was active when the progress dialog was made and so owns it. Closing it
        // takes the progress window along, and the second close then deals with an object that has
        // no window.
        tarvek::close_window_object(wait);
        tarvek::close_window_object(progress);
        EXPECT_FALSE(headless::window_state(wait_window).exists);
        EXPECT_FALSE(headless::window_state(progress_window).exists);
    }
    EXPECT_EQ(headless::window_count(), 0u) << "controls left behind";
}

TEST_F(Headless, OwnerIsTheActiveWindowAndTheProgressDialogBecomesActive) {
    framework::CDialog* unowned = tarvek::create_wait_window("alone");
    EXPECT_EQ(headless::window_state(unowned->m_hWnd).owner, nullptr);
    EXPECT_EQ(framework::window_system::active_window(), unowned->m_hWnd) << "shown, so active";
    tarvek::close_window_object(unowned);

    const WindowHandle host = headless::create_host_window([](const framework::Message&) {});
    framework::window_system::set_active_window(host);
    framework::CDialog* owned = tarvek::create_wait_window("owned");
    EXPECT_EQ(headless::window_state(owned->m_hWnd).owner, host);
    tarvek::close_window_object(owned);
    // Set again, so that the owner of the next dialog does not depend on which window became
    // active after the close.
    framework::window_system::set_active_window(host);
    tarvek::ProgressDialog* progress = tarvek::create_progress_dialog("owned");
    EXPECT_EQ(headless::window_state(progress->m_hWnd).owner, host);
    EXPECT_EQ(framework::window_system::active_window(), progress->m_hWnd);

    tarvek::close_window_object(progress);
    framework::window_system::destroy_window(host);
}

// As on Windows: the first wait window is active once shown, so it owns the
// second, and closing it takes the second's window along.
TEST_F(Headless, SecondWaitWindowIsOwnedByTheFirst) {
    framework::CDialog* first = tarvek::create_wait_window("first");
    framework::CDialog* second = tarvek::create_wait_window("second");
    const WindowHandle second_window = second->m_hWnd;
    EXPECT_EQ(headless::window_state(second_window).owner, first->m_hWnd);
    tarvek::close_window_object(first);
    EXPECT_FALSE(headless::window_state(second_window).exists);
    EXPECT_EQ(second->m_hWnd, nullptr);
    // Only the window went with its owner; the object is still there and has to be closed by
    // itself.
    tarvek::close_window_object(second);
    EXPECT_EQ(headless::window_count(), 0u);
}

TEST_F(Headless, BarRangeAndClampedPositions) {
    tarvek::ProgressDialog* dialog = tarvek::create_progress_dialog("bar");
    const WindowHandle bar = item(dialog, IDC_PROGRESS_BAR);
    EXPECT_EQ(headless::window_state(bar).range_low, 0);
    EXPECT_EQ(headless::window_state(bar).range_high, 100);
    EXPECT_EQ(headless::window_state(bar).position, 0);
    // Each position shown differs from the one before, so each call has to move the bar: from 0 to
    // 50, to 100, back to 0 and up to 100 again, this time by a value exactly at the limit.
    const struct {
        std::int32_t set, shown;
    } positions[] = {{50, 50}, {150, 100}, {-5, 0}, {100, 100}};
    for (const auto& p : positions) {
        tarvek::set_progress(dialog, p.set);
        EXPECT_EQ(headless::window_state(bar).position, p.shown) << "set " << p.set;
    }
    tarvek::close_window_object(dialog);
}

TEST_F(Headless, CancelOfferedOnTheFirstCheckAndRequestedByAClick) {
    tarvek::ProgressDialog* dialog = tarvek::create_progress_dialog("cancel");
    const WindowHandle cancel = item(dialog, IDC_PROGRESS_CANCEL);
    EXPECT_FALSE(headless::window_state(cancel).visible);

    // A click before Cancel is offered asks for nothing.
    framework::window_system::send_message(cancel, framework::message::button_click, 0, 0);
    // send_message() delivers at once, without the queue, so the flag can be read straight away.
    EXPECT_EQ(dialog->m_bCancelRequested, 0);

    EXPECT_FALSE(tarvek::check_cancel(dialog));
    EXPECT_TRUE(headless::window_state(cancel).visible);
    EXPECT_EQ(dialog->m_bCancelOffered, 1);

    // The click waits in the queue until a check dispatches it.
    headless::post_message(cancel, framework::message::button_click, 0, 0);
    // The check dispatches the click before it looks at the request, so this same call already
    // answers true.
    EXPECT_TRUE(tarvek::check_cancel(dialog));
    EXPECT_TRUE(tarvek::check_cancel(dialog)) << "a request is never cleared";
    tarvek::close_window_object(dialog);
}

TEST_F(Headless, EscapeAndOkCommandsHideWithoutRequesting) {
    const struct {
        const char* what;
        unsigned message;
        std::uintptr_t wparam;
    } cases[] = {
        {"Escape key", framework::message::key_down, framework::key_escape},
        {"Enter key", framework::message::key_down, framework::key_return},
        {"IDCANCEL", framework::message::command, command(framework::id_cancel, 0)},
        {"IDOK", framework::message::command, command(framework::id_ok, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tarvek::ProgressDialog* dialog = tarvek::create_progress_dialog("keys");
        EXPECT_FALSE(tarvek::check_cancel(dialog));
        headless::post_message(dialog->m_hWnd, c.message, c.wparam, 0);
        // This check dispatches the posted message. The dialog is then hidden but still exists, so
        // it has to be closed like a visible one.
        EXPECT_FALSE(tarvek::check_cancel(dialog));
        EXPECT_FALSE(headless::window_state(dialog->m_hWnd).visible);
        EXPECT_TRUE(headless::window_state(dialog->m_hWnd).exists);
        tarvek::close_window_object(dialog);
    }
}

// The host window records the messages it gets, and the queue holds three of them with a quit
// behind. The size of received after each check shows that exactly one was dispatched: 0x8000 by
// the first check, 0x8001 by the second and 0x8002 by the third.
TEST_F(Headless, EachCheckDispatchesOneMessageAndPutsAQuitBack) {
    std::vector<unsigned> received;
    const WindowHandle host = headless::create_host_window(
        [&](const framework::Message& message) { received.push_back(message.message); });
    tarvek::ProgressDialog* dialog = tarvek::create_progress_dialog("pump");
    for (unsigned i = 0; i < 3; ++i) headless::post_message(host, 0x8000 + i, 0, 0);
    framework::window_system::post_quit_message(7);

    for (std::size_t call = 1; call <= 3; ++call) {
        EXPECT_FALSE(tarvek::check_cancel(dialog));
        ASSERT_EQ(received.size(), call);
        EXPECT_EQ(received.back(), 0x8000 + call - 1);
        EXPECT_EQ(headless::pending_quit_code(), 7) << "the quit waits behind the messages";
    }
    EXPECT_FALSE(tarvek::check_cancel(dialog));  // takes the quit and posts it again
    // The quit is posted again with code 0 instead of 7, which is why the host's loop below reads
    // a wparam of 0.
    EXPECT_EQ(headless::pending_quit_code(), 0);
    EXPECT_EQ(headless::queued_message_count(), 0u);

    // The host's loop still receives it.
    framework::Message message{};
    EXPECT_FALSE(framework::window_system::get_message(message));
    EXPECT_EQ(message.message, framework::message::quit);
    EXPECT_EQ(message.wparam, 0u);
    tarvek::close_window_object(dialog);
    framework::window_system::destroy_window(host);
}

// The expected count of 1 needs an empty queue at the start; a check that pumped would have
// brought it down to 0.
TEST_F(Headless, NullDialogCheckDoesNotPump) {
    headless::post_message(nullptr, 0x8000, 0, 0);
    EXPECT_FALSE(tarvek::check_cancel(nullptr));
    EXPECT_EQ(headless::queued_message_count(), 1u);
}

// A host may destroy its window while the dialog is open. The dialog's window goes along but the
// object remains, and the calls the host can still make on it have to work without a window.
TEST_F(Headless, DialogGoneWithItsOwner) {
    const WindowHandle host = headless::create_host_window([](const framework::Message&) {});
    framework::window_system::set_active_window(host);
    tarvek::ProgressDialog* dialog = tarvek::create_progress_dialog("orphan");
    ASSERT_EQ(headless::window_state(dialog->m_hWnd).owner, host);
    framework::window_system::destroy_window(host);
    EXPECT_EQ(dialog->m_hWnd, nullptr) << "the object still points at the gone window";
    tarvek::set_progress(dialog, 40);
    EXPECT_FALSE(tarvek::check_cancel(dialog));
    tarvek::close_window_object(dialog);
    EXPECT_EQ(headless::window_count(), 0u);
}

// A handle that belongs to a framework object gives that object; the host's handle has none and
// gives a temporary wrapper, which is kept until idle work has run.
TEST_F(Headless, FromHandleWrappersLastUntilIdleWork) {
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    tarvek::ProgressDialog* dialog = tarvek::create_progress_dialog("wrappers");
    EXPECT_EQ(CWnd::FromHandle(dialog->m_hWnd), dialog) << "the permanent object";

    const WindowHandle host = headless::create_host_window([](const framework::Message&) {});
    CWnd* wrapper = CWnd::FromHandle(host);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->m_hWnd, host);
    EXPECT_EQ(CWnd::FromHandle(host), wrapper) << "one wrapper per handle until idle work";

    framework::CWinApp* application = framework::AfxGetApp();
    ASSERT_NE(application, nullptr);
    // As in MFC, true asks for another idle call and false says there is no more to do. The
    // temporary wrappers are deleted in this work, so wrapper must not be used from here on.
    EXPECT_TRUE(application->OnIdle(0));
    EXPECT_FALSE(application->OnIdle(1));
    // A wrapper made after the idle work is a fresh one bound to the same
    // window; deleting the old one did not destroy that window.
    EXPECT_TRUE(headless::window_state(host).exists);
    EXPECT_EQ(CWnd::FromHandle(host)->m_hWnd, host);

    tarvek::close_window_object(dialog);
    framework::window_system::destroy_window(host);
}

// Create() has to fail without leaving a window or a handle behind. The dialog is a local object,
// so there is nothing to close afterwards.
TEST_F(Headless, DialogFromAMissingTemplateIsNotMade) {
    framework::CDialog dialog;
    EXPECT_FALSE(dialog.Create(4242));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(headless::window_count(), 0u);
}

// set_wait_cursor() returns the cursor that was set before it: null the first time, the hourglass
// the second. The null needs this to be the first such call in the process. The third call still
// gets the hourglass, which shows that stop_wait_cursor(nullptr) put no other cursor in its place.
TEST_F(Headless, WaitCursorHasNoStateOfItsOwn) {
    void* before = tarvek::set_wait_cursor();
    void* hourglass = tarvek::set_wait_cursor();
    EXPECT_EQ(before, nullptr) << "no cursor before the first call";
    EXPECT_EQ(hourglass, framework::window_system::load_wait_cursor());
    tarvek::stop_wait_cursor(nullptr);
    EXPECT_EQ(tarvek::set_wait_cursor(), hourglass);
}

}  // namespace
