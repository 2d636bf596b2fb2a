#include "ui/progress_dialog.h"

#include <new>

#include "ui/enable_switch.h"
#include "framework/win_app.h"
#include "ui/resource.h"

namespace tarvek {

using framework::CWnd;
namespace window_system = framework::window_system;

namespace {

const framework::MessageMapEntry progress_entries[] = {
    {framework::message::command, framework::button_clicked, IDC_PROGRESS_CANCEL,
     IDC_PROGRESS_CANCEL,
     static_cast<framework::CommandHandler>(&ProgressDialog::OnCancelButton)},
};

// The bar runs from 0 to 100: lower bound in the low 16 bits, upper in the high.
constexpr std::intptr_t progress_range = (100 << 16) | 0;

}  // namespace

const framework::MessageMap progress_dialog_message_map{
    &framework::dialog_message_map, progress_entries,
    sizeof progress_entries / sizeof progress_entries[0]};

ProgressDialog::ProgressDialog() noexcept : CDialog(IDD_PROGRESS, nullptr) {}

const framework::MessageMap* ProgressDialog::GetMessageMap() const noexcept {
    return &progress_dialog_message_map;
}

void ProgressDialog::DoDataExchange(framework::CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
}

void ProgressDialog::OnCancelButton() {
    if (m_bCancelOffered != 0) m_bCancelRequested = 1;
}

void ProgressDialog::PumpWaitingMessages() {
    window_system::sleep(0);
    framework::CWinApp* application = framework::AfxGetApp();
    if (application == nullptr) return;
    // The queue is tested first because PumpMessage would wait on an empty one. With one message
    // taken per pass, a click queued behind others needs several checks to be seen.
    if (window_system::message_waiting() && !application->PumpMessage()) {
        // The quit belongs to the host's own loop: put it back.
        window_system::post_quit_message(0);
    }
    // OnIdle returns true while it wants another turn; the rising count tells it how many it has
    // had.
    for (long count = 0; application->OnIdle(count); ++count) {
    }
}

ProgressDialog* create_progress_dialog(const char* text) noexcept {
    if (!windows_enabled()) return nullptr;
    auto* dialog = new (std::nothrow) ProgressDialog;
    if (dialog == nullptr) return nullptr;
    CWnd* parent = CWnd::GetActiveWindow();
    if (!dialog->Create(IDD_PROGRESS, parent)) {
        close_window_object(dialog);
        return nullptr;
    }
    dialog->ShowWindow(framework::show);
    dialog->SetActiveWindow();
    dialog->SetDlgItemText(IDC_PROGRESS_TEXT, message_or_default(text));
    dialog->ShowWindow(framework::show);
    dialog->UpdateWindow();
    if (CWnd* bar = dialog->GetDlgItem(IDC_PROGRESS_BAR))
        bar->SendMessage(framework::message::progress_set_range, 0, progress_range);
    return dialog;
}

void set_progress(ProgressDialog* dialog, std::int32_t position) noexcept {
    if (dialog == nullptr) return;
    // A dialog whose window went with its owner has no bar to move.
    if (CWnd* bar = dialog->GetDlgItem(IDC_PROGRESS_BAR)) {
        bar->SendMessage(framework::message::progress_set_position,
                         static_cast<std::uintptr_t>(position), 0);
        // Repaints at once, since the caller may not pump messages before its next step.
        dialog->UpdateWindow();
    }
}

bool check_cancel(ProgressDialog* dialog) noexcept {
    if (dialog == nullptr) return false;
    if (dialog->m_bCancelOffered == 0) {
        if (CWnd* button = dialog->GetDlgItem(IDC_PROGRESS_CANCEL)) {
            button->ShowWindow(framework::show_normal);
            // Set before the pump below, so a click dispatched in this same pass already counts.
            // If the button is not found, the flag stays 0 and the next check tries again.
            dialog->m_bCancelOffered = 1;
            dialog->UpdateWindow();
        }
    }
    dialog->PumpWaitingMessages();
    return dialog->m_bCancelRequested != 0;
}

}  // namespace tarvek
