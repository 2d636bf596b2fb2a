// The wait window (a plain dialog with a message) and what it shares with
// the progress dialog.
#pragma once

#include "framework/dialog.h"

namespace tarvek {

// Shows a wait window with `text`; null when windows are off or none was made.
framework::CDialog* create_wait_window(const char* text) noexcept;

// Destroys a window object's window (if any) and deletes the object.
void close_window_object(framework::CDialog* window) noexcept;

// The message shown for a missing or empty text.
constexpr const char* default_message = "Please wait...";
inline const char* message_or_default(const char* text) noexcept {
    return text != nullptr && text[0] != '\0' ? text : default_message;
}

// Hourglass cursor: returns the cursor that was current before.
void* set_wait_cursor() noexcept;
// Makes `cursor` current again; null leaves the current cursor.
void stop_wait_cursor(void* cursor) noexcept;

}  // namespace tarvek
