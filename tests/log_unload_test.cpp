// The debug log across loads and unloads of the library, as a debugger host
// that loads it per debug session does: each unload must close the log, so
// that nothing stays open and the file is free for anyone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tests/support/library.h"
#include "tests/support/log_file.h"

namespace {

using tarvek::test::library_export;
using tarvek::test::load_library_file;
using tarvek::test::log_path;
using tarvek::test::unload_library_file;

std::string read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#if defined(_WIN32)
// Nobody holds the file: it can be renamed, and opened for writing with no
// sharing at all. The error code when it cannot, 0 when it can.
unsigned long free_for_exclusive_use(const std::string& name) {
    const std::string moved = name + ".moved";
    if (!MoveFileA(name.c_str(), moved.c_str())) return GetLastError();
    if (!MoveFileA(moved.c_str(), name.c_str())) return GetLastError();
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return 0;
}
#else
std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

bool still_loaded(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}
#endif

TEST(DebugLog, IsClosedEachTimeTheLibraryIsUnloaded) {
    constexpr int cycles = 2000;
    std::error_code error;
    std::filesystem::remove(log_path(), error);
#if !defined(_WIN32)
    const std::size_t descriptors_before = open_descriptors();
#endif
    for (int cycle = 0; cycle < cycles; ++cycle) {
        void* handle = load_library_file();
        ASSERT_NE(handle, nullptr) << "cycle " << cycle;
        const auto log_start = reinterpret_cast<tarvek_LogStart_fn>(library_export(handle, "LogStart"));
        const auto log_message =
            reinterpret_cast<tarvek_LogMessage_fn>(library_export(handle, "LogMessage"));
        ASSERT_NE(log_start, nullptr);
        ASSERT_NE(log_message, nullptr);
        const std::string message = "cycle " + std::to_string(cycle) + ".";
        log_start();
        log_message(message.c_str());
        unload_library_file(handle);
#if defined(_WIN32)
        ASSERT_EQ(free_for_exclusive_use(log_path()), 0u) << "after cycle " << cycle;
#else
        ASSERT_FALSE(still_loaded(tarvek::test::library_file_name())) << "cycle " << cycle;
#endif
        // Each load empties the file at its first write: this cycle's text
        // ends it, the header before it.
        const std::string content = read_file(log_path());
        ASSERT_GE(content.size(), message.size()) << "cycle " << cycle;
        ASSERT_EQ(content.substr(content.size() - message.size()), message) << "cycle " << cycle;
        ASSERT_EQ(content.find("cycle "), content.size() - message.size()) << "cycle " << cycle;
    }
#if !defined(_WIN32)
    EXPECT_EQ(open_descriptors(), descriptors_before);
#endif
    std::filesystem::remove(log_path(), error);
}

}  // namespace
