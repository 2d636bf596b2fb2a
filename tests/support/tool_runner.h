// The command-line host tarvek, run as a user runs it: a separate process
// beside the test program (tarvek, or tarvek.exe under Wine).
#pragma once

#include <string>
#include <vector>

namespace tarvek::test {

struct Outcome {
    int status = -1;
    std::string out;  // standard output and error, with CR LF read as LF under Wine
    std::string err;
};

// The tool beside this test program.
std::string tool_path();

// Runs the tool with these arguments; input, when given, is the file its
// standard input reads.
Outcome run_tool(const std::vector<std::string>& arguments, const std::string& input = "");

// As run_tool, with a standard output that takes no byte: natively the full
// device (a write fails with ENOSPC), on Windows a file open for reading only
// (Wine has no full device). out is always empty.
Outcome run_tool_with_unwritable_output(const std::vector<std::string>& arguments);

// A run of the tool that the test ends itself, its standard input and output
// files of the test's ("" for none).
class RunningTool {
public:
    RunningTool(const std::vector<std::string>& arguments, const std::string& input, const std::string& output);
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;
    ~RunningTool();  // ends the run if it still goes, and waits for it

    bool started() const noexcept { return started_; }
    // Ends it at once, nothing of it running any more: SIGKILL natively,
    // TerminateProcess on Windows.
    void kill();
#if !defined(_WIN32)
    void signal(int signal_number);
#endif
    // Its exit status, or 128 + the signal that ended it natively.
    int wait();

private:
    bool started_ = false;
    bool waited_ = false;
    int status_ = -1;
#if defined(_WIN32)
    void* process_ = nullptr;
    void* files_[3] = {nullptr, nullptr, nullptr};
#else
    int process_ = 0;
#endif
};

// The text without its carriage returns.
std::string without_carriage_returns(const std::string& text);

}  // namespace tarvek::test
