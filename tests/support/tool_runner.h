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

// The text without its carriage returns.
std::string without_carriage_returns(const std::string& text);

}  // namespace tarvek::test
