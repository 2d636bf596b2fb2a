#include "module/tarvek_app.h"

#include "framework/window_system.h"

namespace tarvek {

namespace {
const framework::MessageMap tarvek_app_message_map{&framework::win_app_message_map, nullptr, 0};
}

TarvekApp::TarvekApp() noexcept : CWinApp(nullptr) {
    // The progress dialog's template holds a progress bar, whose window class
    // must be registered before any dialog is made from it.
    framework::window_system::init_common_controls();
}

const framework::MessageMap* TarvekApp::GetMessageMap() const noexcept {
    return &tarvek_app_message_map;
}

// Constructed before the module entry runs (natively that entry is an
// ordinary static constructor, hence the priority).
[[gnu::init_priority(200)]] TarvekApp the_application;

}  // namespace tarvek
