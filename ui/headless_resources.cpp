// The native build's dialog templates: what the headless window system
// needs of dialogs.rc (caption, controls, their texts and visibility).
#include "framework/dialog_templates.h"
#include "ui/resource.h"

namespace tarvek::framework::headless {

namespace {

constexpr DialogControl wait_window_controls[] = {
    {IDC_WAIT_TEXT, ControlKind::static_text,
     "Static test if it cannnnnnnnnnnnnnn have saveral lines", true},
};

constexpr DialogControl progress_controls[] = {
    {IDC_PROGRESS_BAR, ControlKind::progress_bar, "Progress1", true},
    {IDC_PROGRESS_TEXT, ControlKind::static_text, "Static", true},
    {IDC_PROGRESS_CANCEL, ControlKind::push_button, "Cancel", false},
};

constexpr DialogTemplate templates[] = {
    {IDD_WAIT_WINDOW, "Please wait...", wait_window_controls, 1},
    {IDD_PROGRESS, "Please wait...", progress_controls, 3},
};

}  // namespace

const DialogTemplate* find_dialog_template(unsigned id) noexcept {
    for (const DialogTemplate& dialog : templates)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

}  // namespace tarvek::framework::headless
