// CDialog: a modeless dialog made from one of the module's own dialog
// templates. The window's messages reach the object from WM_INITDIALOG on
// (earlier ones get the system's handling); commands are looked up in the object's message map, whose root entries
// give IDOK and IDCANCEL their default handling.
#pragma once

#include "framework/wnd.h"

namespace tarvek::framework {

// Data exchange between a dialog's controls and its members; the library's
// dialogs exchange none, so it carries nothing.
class CDataExchange {};

// CDialog's map: IDOK to OnOK and IDCANCEL to OnCancel.
extern const MessageMap dialog_message_map;

class CDialog : public CWnd {
public:
    CDialog() noexcept = default;
    // Remembers a template and a parent for a later Create().
    CDialog(unsigned template_id, CWnd* parent) noexcept;
    ~CDialog() override;

    // Makes the modeless dialog from `template_id` among the module's
    // resources. A null parent means the calling thread's active window
    // (the library has no main window). False when no dialog was made.
    bool Create(unsigned template_id, CWnd* parent = nullptr) noexcept;

    const MessageMap* GetMessageMap() const noexcept override;
    bool PreTranslateMessage(Message& message) noexcept override;

    // Called by the window system for every message of the dialog's window;
    // true when the dialog handled it. `lparam` of the dialog's first message
    // carries the object itself.
    bool dialog_message(WindowHandle window, unsigned message, std::uintptr_t wparam,
                        std::intptr_t lparam) noexcept;
    // The window system tells the object that its window is gone.
    void window_destroyed() noexcept;

protected:
    virtual bool OnInitDialog() noexcept;
    virtual void DoDataExchange(CDataExchange* exchange);
    // Defaults: end the dialog with IDOK or IDCANCEL, which hides a modeless
    // one; neither destroys it.
    virtual void OnOK();
    virtual void OnCancel();

    // Runs the map's handler for a command; false when none matches.
    bool OnCommand(unsigned notification_code, unsigned id);

    unsigned m_nIDHelp = 0;         // template identifier given at construction
    CWnd* m_pParentWnd = nullptr;   // parent given at construction

private:
    void on_ok_command() { OnOK(); }
    void on_cancel_command() { OnCancel(); }
    friend struct DialogMapAccess;
};

}  // namespace tarvek::framework
