#include "tests/support/real_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvek::test {

namespace {

BOOL CALLBACK collect_dialog(HWND window, LPARAM list) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, dialog_class) == 0)
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

bool file_exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::vector<HWND> thread_dialogs() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), collect_dialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND new_dialog(const std::function<void*()>& create, void** object) {
    const std::vector<HWND> before = thread_dialogs();
    *object = create();
    HWND made = nullptr;
    int count = 0;
    for (HWND window : thread_dialogs()) {
        if (std::find(before.begin(), before.end(), window) == before.end()) {
            made = window;
            ++count;
        }
    }
    EXPECT_LE(count, 1) << "one call made several dialogs";
    return made;
}

void flush_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

ArtefactFolder::ArtefactFolder() {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string folder(program);
    folder.erase(folder.find_last_of('\\'));            // .../bin
    folder.erase(folder.find_last_of('\\') + 1);        // .../
    windows = folder + "screenshots";
    CreateDirectoryA(windows.c_str(), nullptr);
    // Wine maps drive Z: to the Unix root.
    unix_path = windows.substr(2);
    std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
}

std::string read_file(const std::string& path) {
    std::string contents;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            contents.append(buffer, n);
        std::fclose(file);
    }
    return contents;
}

UnixResult run_unix(const std::string& command, const std::function<void()>& step) {
    static int serial = 0;
    const ArtefactFolder folder;
    const std::string name = "run-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial);
    const std::string marker = folder.unix_path + "/" + name + ".status";
    const std::string output = folder.unix_path + "/" + name + ".out";
    std::string line = "/bin/sh -c \"( " + command + " ) >" + output + " 2>&1; echo $? >" +
                       marker + ".part; mv " + marker + ".part " + marker + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    UnixResult result;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return result;
    const std::string windows_marker = folder.windows + "\\" + name + ".status";
    const DWORD started = GetTickCount();
    while (!file_exists(windows_marker) && GetTickCount() - started < 30000) {
        step();
        Sleep(10);
    }
    if (!file_exists(windows_marker)) return result;
    result.finished = true;
    result.status = std::atoi(read_file(windows_marker).c_str());
    result.output = read_file(folder.windows + "\\" + name + ".out");
    DeleteFileA(windows_marker.c_str());
    DeleteFileA((folder.windows + "\\" + name + ".out").c_str());
    return result;
}

bool x_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

unsigned long x_window(HWND window) {
    return static_cast<unsigned long>(
        reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window")));
}

unsigned long x_window_when_mapped(HWND window) {
    flush_messages();
    const unsigned long id = x_window(window);
    if (id == 0) return 0;
    // Mapping is asynchronous; ask the X server until it shows the window.
    const UnixResult waited = run_unix(
        "for i in $(seq 400); do xwininfo -id " + std::to_string(id) +
            " | grep -q IsViewable && exit 0; sleep 0.05; done; exit 1",
        flush_messages);
    EXPECT_TRUE(waited.finished && waited.status == 0) << waited.output;
    // Let the window paint what X exposed.
    for (int i = 0; i < 20; ++i) {
        flush_messages();
        Sleep(10);
    }
    return id;
}

}  // namespace tarvek::test
