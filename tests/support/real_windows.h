// Windows: what the tests of real windows share. The library's dialogs as a
// host finds them, the host's own message pump, and commands run on the X
// display that Wine draws on (scripts/test.sh gives the Windows tests a
// headless X server; without one Wine uses its null driver).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvek::test {

// The library's dialogs: their window class, caption and control identifiers.
constexpr const char* dialog_class = "#32770";
constexpr const char* caption = "Please wait...";
constexpr int wait_text_id = 6000;
constexpr int progress_bar_id = 6001;
constexpr int progress_text_id = 6002;
constexpr int cancel_id = 6003;

// The dialog windows of the calling thread.
std::vector<HWND> thread_dialogs();

// The dialog window that `create` made: the one thread dialog that is new.
HWND new_dialog(const std::function<void*()>& create, void** object);

// Dispatches whatever is waiting, the way a host's idle loop would.
void flush_messages();

// The folder for screenshots and command output, as Windows and as Unix
// paths: build/<preset>/screenshots.
struct ArtefactFolder {
    std::string windows, unix_path;
    ArtefactFolder();
};

// The whole content of a file, empty when it cannot be read.
std::string read_file(const std::string& path);

// Runs a Unix shell command from inside Wine. Wine starts Unix programs but
// cannot wait for them, so the command writes its status into a marker
// file; meanwhile `step` keeps this thread's messages moving. The bound only
// keeps a broken run from hanging.
struct UnixResult {
    bool finished = false;
    int status = -1;
    std::string output;
};
UnixResult run_unix(const std::string& command, const std::function<void()>& step);

// Whether an X display is set: without one the cases that need it skip.
bool x_display();

// The X window that Wine made for `window`, or 0 when it is not on X.
unsigned long x_window(HWND window);

// Waits until X shows the window, pumping the thread's messages meanwhile,
// and lets it paint; its X window, or 0 when it is not on X.
unsigned long x_window_when_mapped(HWND window);

}  // namespace tarvek::test
