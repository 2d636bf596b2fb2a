#include "framework/dialog.h"

#include "framework/win_app.h"

namespace tarvek::framework {

struct DialogMapAccess {
    static constexpr CommandHandler ok = static_cast<CommandHandler>(&CDialog::on_ok_command);
    static constexpr CommandHandler cancel =
        static_cast<CommandHandler>(&CDialog::on_cancel_command);
};

namespace {
const MessageMapEntry dialog_entries[] = {
    {message::command, button_clicked, id_ok, id_ok, DialogMapAccess::ok},
    {message::command, button_clicked, id_cancel, id_cancel, DialogMapAccess::cancel},
};
constexpr unsigned init_dialog_message = 0x0110;  // WM_INITDIALOG
}  // namespace

const MessageMap dialog_message_map{&cmd_target_message_map, dialog_entries,
                                    sizeof dialog_entries / sizeof dialog_entries[0]};

CDialog::CDialog(unsigned template_id, CWnd* parent) noexcept
    : m_nIDHelp(template_id), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // The window must not outlive the object its messages go to.
    if (m_hWnd != nullptr) {
        WindowHandle window = m_hWnd;
        detach();
        window_system::destroy_window(window);
    }
}

const MessageMap* CDialog::GetMessageMap() const noexcept { return &dialog_message_map; }

bool CDialog::Create(unsigned template_id, CWnd* parent) noexcept {
    if (m_hWnd != nullptr) return false;
    WindowHandle owner = parent != nullptr ? parent->m_hWnd : window_system::active_window();
    // The object binds itself to the window at its first message, so the
    // handle returned here is already in m_hWnd.
    WindowHandle window =
        window_system::create_dialog(AfxGetInstanceHandle(), template_id, owner, this);
    return window != nullptr && m_hWnd == window;
}

bool CDialog::PreTranslateMessage(Message& message) noexcept {
    // Keyboard navigation, Escape and Enter for the dialog and its controls.
    if (m_hWnd == nullptr || !window_system::is_within(m_hWnd, message.window)) return false;
    return window_system::is_dialog_message(m_hWnd, message);
}

bool CDialog::dialog_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                             std::intptr_t) noexcept {
    if (message == init_dialog_message) {
        attach(window);
        return OnInitDialog();
    }
    if (message == message::command && m_hWnd != nullptr)
        return OnCommand(static_cast<unsigned>((wparam >> 16) & 0xFFFF),
                         static_cast<unsigned>(wparam & 0xFFFF));
    return false;
}

void CDialog::window_destroyed() noexcept { detach(); }

bool CDialog::OnInitDialog() noexcept {
    CDataExchange exchange;
    DoDataExchange(&exchange);
    // True: the system puts the focus on the first control that takes it.
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() { window_system::end_dialog(m_hWnd, id_ok); }
void CDialog::OnCancel() { window_system::end_dialog(m_hWnd, id_cancel); }

bool CDialog::OnCommand(unsigned notification_code, unsigned id) {
    const MessageMapEntry* entry =
        find_message_entry(GetMessageMap(), message::command, notification_code, id);
    if (entry == nullptr) return false;
    (this->*(entry->handler))();
    return true;
}

}  // namespace tarvek::framework
