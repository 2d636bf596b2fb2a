// Dialog templates for the native build, which has no resources: what the
// headless window system needs of a dialog (caption, controls, their texts
// and visibility). The windows of ui/ provide them beside their resource
// script, which serves on Windows; the framework only looks them up.
#pragma once

#include <cstddef>

namespace tarvek::framework::headless {

enum class ControlKind { static_text, progress_bar, push_button };

struct DialogControl {
    int id;
    ControlKind kind;
    const char* text;  // the template's text
    bool visible;      // WS_VISIBLE in the template
};

struct DialogTemplate {
    unsigned id;
    const char* caption;
    const DialogControl* controls;
    std::size_t control_count;
};

// The module's dialog templates, the native counterpart of its dialog
// resources; null for an identifier it has none for.
const DialogTemplate* find_dialog_template(unsigned id) noexcept;

}  // namespace tarvek::framework::headless
