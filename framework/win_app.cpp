#include "framework/win_app.h"

#include "framework/wnd.h"

namespace tarvek::framework {

namespace {

// Framework state of this module alone; a host's own framework, if any, is
// separate.
struct ModuleState {
    CWinApp* application;  // registered by the CWinApp constructor
    void* instance;        // the module handle, from AfxWinInit to AfxWinTerm
};
ModuleState module_state{};

constexpr const char* default_application_name = "Tarvek";

}  // namespace

const MessageMap win_app_message_map{&cmd_target_message_map, nullptr, 0};

CWinApp::CWinApp(const char* application_name) noexcept
    : m_pszAppName(application_name != nullptr ? application_name : default_application_name) {
    module_state.application = this;
}

CWinApp::~CWinApp() {
    if (module_state.application == this) module_state.application = nullptr;
}

bool CWinApp::InitInstance() { return true; }
int CWinApp::ExitInstance() { return 0; }

bool CWinApp::PumpMessage() {
    Message message{};
    if (!window_system::get_message(message)) return false;
    if (!PreTranslateMessage(message)) {
        window_system::translate_message(message);
        window_system::dispatch_message(message);
    }
    return true;
}

bool CWinApp::PreTranslateMessage(Message& message) {
    // Thread messages have no window; they go straight to dispatch.
    if (message.window == nullptr) return false;
    CWnd* owner = permanent_window(window_system::root_window(message.window));
    return owner != nullptr && owner->PreTranslateMessage(message);
}

bool CWinApp::OnIdle(long count) {
    release_temporary_wrappers();
    return count < 1;
}

const MessageMap* CWinApp::GetMessageMap() const noexcept { return &win_app_message_map; }

CWinApp* AfxGetApp() noexcept { return module_state.application; }
void* AfxGetInstanceHandle() noexcept { return module_state.instance; }

bool AfxWinInit(void* instance, void*, const char*, int) noexcept {
    if (instance == nullptr) return false;
    module_state.instance = instance;
    return true;
}

void AfxWinTerm() noexcept { module_state.instance = nullptr; }

bool module_enter(void* instance) noexcept {
    if (!AfxWinInit(instance, nullptr, "", 0)) {
        AfxWinTerm();
        return false;
    }
    CWinApp* application = AfxGetApp();
    const bool started = application != nullptr && application->InitInstance();
    if (!started && application != nullptr) application->ExitInstance();
    if (!started) AfxWinTerm();
    return started;
}

void module_leave() noexcept {
    if (CWinApp* application = AfxGetApp()) application->ExitInstance();
    release_thread_state();
    window_system::release_thread_slot();
    AfxWinTerm();
}

}  // namespace tarvek::framework
