// The progress dialog: a message, a bar from 0 to 100, and a Cancel button
// that the first check offers and a click on it requests.
#pragma once

#include <cstdint>

#include "framework/dialog.h"
#include "ui/wait_window.h"

namespace tarvek {

class ProgressDialog : public framework::CDialog {
public:
    // The template is the progress dialog's; the parent is chosen when the
    // window is made.
    ProgressDialog() noexcept;
    ~ProgressDialog() override = default;

    const framework::MessageMap* GetMessageMap() const noexcept override;

    // The click on the Cancel button: a request only once Cancel is offered.
    void OnCancelButton();
    // One pass of the thread's message pump: yields the processor,
    // dispatches at most one waiting message through the application
    // object, puts a quit it took back, and runs the idle work.
    void PumpWaitingMessages();

    std::uint8_t m_bCancelOffered = 0;    // Cancel shown; set by the first check, never cleared
    std::uint8_t m_bCancelRequested = 0;  // Cancel clicked while offered; never cleared

protected:
    void DoDataExchange(framework::CDataExchange* exchange) override;
};

// The exports' work; each takes what the export was given.
ProgressDialog* create_progress_dialog(const char* text) noexcept;
void set_progress(ProgressDialog* dialog, std::int32_t position) noexcept;
bool check_cancel(ProgressDialog* dialog) noexcept;

}  // namespace tarvek
