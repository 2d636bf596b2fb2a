// How the tool reports: one line on standard error for a failure or a wrong
// command line, numbers in the form the user gave them (0x... or decimal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/cli/command.h"

namespace tarvek::cli {

// "tarvek COMMAND: WHAT", the command's failure status (exit_failure but for diff).
int failure(const Command& command, const std::string& what);

// "tarvek COMMAND: WHAT (usage: ...)", exit_usage.
int usage_error(const Command& command, const std::string& what);

// The run's exit status once standard output is flushed and closed: status,
// unless what the run wrote there did not all arrive (a full disk, a closed
// or read-only handle), which fails the run with "tarvek COMMAND: standard
// output cannot be written" (command may be null: "tarvek: ..."), one line
// unless a failure was reported already. Nothing may write to standard
// output after it.
int close_standard_output(const Command* command, int status);

// 0x0800ABCD.
std::string hex32(std::uint32_t value);
// The same, added to text: for output of a line per segment.
void append_hex32(std::string& text, std::uint32_t value);

// A number argument, or the usage error that names it; for one with a
// leading zero the error gives both readings.
struct NumberArgument {
    std::optional<std::uint32_t> value;
    std::string error;
};
NumberArgument number(const std::string& name, const std::string& text, std::uint32_t max = 0xFFFFFFFFu);

}  // namespace tarvek::cli
