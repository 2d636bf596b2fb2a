// Exports of the wait window, the wait cursor and the progress dialog. A
// window object is the address of the library's dialog object; the host
// hands it back unchanged.
#include "tarvek.h"
#include "ui/progress_dialog.h"
#include "ui/wait_window.h"

namespace {

tarvek::ProgressDialog* as_progress_dialog(void* window) noexcept {
    return static_cast<tarvek::ProgressDialog*>(window);
}

}  // namespace

// ---- wait window and wait cursor

extern "C" TARVEK_API void* TARVEK_CALL WaitWindow_Create(const char* text) noexcept {
    return tarvek::create_wait_window(text);
}

extern "C" TARVEK_API void TARVEK_CALL WaitWindow_Close(void* window) noexcept {
    tarvek::close_window_object(static_cast<tarvek::framework::CDialog*>(window));
}

extern "C" TARVEK_API void* TARVEK_CALL SetWaitCursor(void) noexcept {
    return tarvek::set_wait_cursor();
}

extern "C" TARVEK_API void TARVEK_CALL StopWaitCursor(void* cursor) noexcept {
    tarvek::stop_wait_cursor(cursor);
}

// ---- progress dialog

extern "C" TARVEK_API void* TARVEK_CALL ProgBar_Create(const char* text) noexcept {
    return tarvek::create_progress_dialog(text);
}

extern "C" TARVEK_API void TARVEK_CALL ProgBar_SetState(void* window, int32_t position) noexcept {
    tarvek::set_progress(as_progress_dialog(window), position);
}

extern "C" TARVEK_API int32_t TARVEK_CALL ProgBar_CheckCancel(void* window) noexcept {
    return tarvek::check_cancel(as_progress_dialog(window)) ? 1 : 0;
}

extern "C" TARVEK_API void TARVEK_CALL ProgBar_Close(void* window) noexcept {
    // Through the base class: the destructor is virtual.
    tarvek::close_window_object(as_progress_dialog(window));
}
