#include "tests/support/tool_runner.h"

#include <atomic>
#include <cerrno>

#include "tests/support/hex_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program; run_tool() passes it on, so the tool gets the same
// environment as the tests.
extern char** environ;
#endif

namespace tarvek::test {

std::string without_carriage_returns(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (c != '\r') kept += c;
    return kept;
}

#if defined(_WIN32)
std::string tool_path() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program(self);
    // For C:\t\a.exe the last backslash is at index 4, so the first five characters are kept. With
    // no backslash find_last_of gives npos, npos + 1 wraps to 0 and the bare file name is left.
    return program.substr(0, program.find_last_of('\\') + 1) + "tarvek.exe";
}

namespace {

// The arguments are plain words, paths and numbers: quoting each is enough.
Outcome run(const std::vector<std::string>& arguments, const std::string& input, bool writable_output) {
    std::string command_line = "\"" + tool_path() + "\"";
    for (const std::string& argument : arguments) command_line += " \"" + argument + "\"";
    // Files of their own for every call: under Wine a child's handles can
    // outlive the moment its process handle is signalled, and a file they
    // still hold cannot be opened again for writing.
    static std::atomic<int> calls{0};
    const std::string name = "tool-" + std::to_string(++calls);
    const std::string out_file = temp_path(name + ".out");
    const std::string err_file = temp_path(name + ".err");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!writable_output) write_bytes(out_file, "");
    HANDLE out = writable_output
                     ? CreateFileA(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr)
                     : CreateFileA(out_file.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE err = CreateFileA(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        Outcome failed;
        failed.err = "the test could not make " + out_file + " or " + err_file + " (error " +
                     std::to_string(GetLastError()) + ")";
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        return failed;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Without an input the tool reads the null device: the test program's
    // own standard input may be no handle at all under a test runner.
    HANDLE in = CreateFileA(input.empty() ? "NUL" : input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Outcome outcome;
    // Now and then Wine fails to start a program at all (as wine-run.sh's
    // --retry-unstarted says): nothing ran, so it is tried again.
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &process) != 0;
        if (!started) start_error = GetLastError();
    }
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    outcome.out = without_carriage_returns(read_bytes(out_file));
    outcome.err = without_carriage_returns(read_bytes(err_file));
    if (!started) outcome.err += "the test could not start the tool (error " + std::to_string(start_error) + ")";
    return outcome;
}

}  // namespace

RunningTool::RunningTool(const std::vector<std::string>& arguments, const std::string& input,
                         const std::string& output) {
    std::string command_line = "\"" + tool_path() + "\"";
    for (const std::string& argument : arguments) command_line += " \"" + argument + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    files_[0] = CreateFileA(input.empty() ? "NUL" : input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    files_[1] = CreateFileA(output.empty() ? "NUL" : output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, 0, nullptr);
    files_[2] = CreateFileA("NUL", GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = files_[0];
    startup.hStdOutput = files_[1];
    startup.hStdError = files_[2];
    PROCESS_INFORMATION process{};
    started_ = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                              &process) != 0;
    if (!started_) return;
    CloseHandle(process.hThread);
    process_ = process.hProcess;
}

RunningTool::~RunningTool() {
    if (started_ && !waited_) {
        kill();
        wait();
    }
    if (process_ != nullptr) CloseHandle(process_);
    for (void* file : files_)
        if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void RunningTool::kill() {
    if (started_ && !waited_) TerminateProcess(process_, 137);
}

int RunningTool::wait() {
    if (!started_ || waited_) return status_;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    waited_ = true;
    return status_;
}
#else
std::string tool_path() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    return program.substr(0, program.find_last_of('/') + 1) + "tarvek";
}

namespace {

// The program and its arguments as posix_spawn takes them.
class CommandLine {
public:
    CommandLine(const std::string& program, const std::vector<std::string>& arguments) : words_{program} {
        words_.insert(words_.end(), arguments.begin(), arguments.end());
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    char* const* argv() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

Outcome run(const std::vector<std::string>& arguments, const std::string& input, bool writable_output) {
    const std::string program = tool_path();
    CommandLine command(program, arguments);
    const std::string out_file = writable_output ? temp_path("tool.out") : "/dev/full";
    const std::string err_file = temp_path("tool.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | (writable_output ? O_CREAT | O_TRUNC : 0),
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, command.argv(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (writable_output) outcome.out = read_bytes(out_file);
    outcome.err = read_bytes(err_file);
    return outcome;
}

}  // namespace

RunningTool::RunningTool(const std::vector<std::string>& arguments, const std::string& input,
                         const std::string& output) {
    const std::string program = tool_path();
    CommandLine command(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    started_ = posix_spawn(&child, program.c_str(), &actions, nullptr, command.argv(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    process_ = child;
}

RunningTool::~RunningTool() {
    if (started_ && !waited_) {
        kill();
        wait();
    }
}

void RunningTool::kill() { signal(SIGKILL); }

void RunningTool::signal(int signal_number) {
    if (started_ && !waited_) ::kill(process_, signal_number);
}

int RunningTool::wait() {
    if (!started_ || waited_) return status_;
    int status = 0;
    while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    waited_ = true;
    return status_;
}
#endif

Outcome run_tool(const std::vector<std::string>& arguments, const std::string& input) {
    return run(arguments, input, true);
}

Outcome run_tool_with_unwritable_output(const std::vector<std::string>& arguments) {
    return run(arguments, "", false);
}

}  // namespace tarvek::test
