// The test programs' main. Under Wine the tests run on a thread of their own.
//
// On Windows, GoogleTest keeps per-thread data (SCOPED_TRACE, failure
// reports) with a watcher thread for each thread that uses it. Wine's process
// termination races with such a thread still waiting in the server and now
// and then kills the process with SIGSEGV after every test has passed (about
// one program in a hundred when eight run at once). Running the tests on a
// thread that ends lets the watcher end too before the process does.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>

#include <thread>

namespace {

int threads_of_this_process() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 1;
    std::thread runner([&result] { result = RUN_ALL_TESTS(); });
    runner.join();
    // The watcher notices the runner's end on its own; give it a moment.
    for (int wait = 0; wait < 100 && threads_of_this_process() > 1; ++wait) Sleep(10);
    return result;
}

#else

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#endif
