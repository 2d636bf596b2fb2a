// How the tool reports: one line on standard error for a failure or a wrong
// command line, numbers in the form the user gave them (0x... or decimal).
#pragma once

#include <cstddef>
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

// The same ten characters at `at`, for output of a line per segment.
inline void spell_hex32(std::uint32_t value, char* at) noexcept {
    static constexpr char digits[] = "0123456789ABCDEF";
    at[0] = '0';
    at[1] = 'x';
    for (int index = 9; index >= 2; --index, value >>= 4) at[index] = digits[value & 0xF];
}

// The decimal digits of value at the end of `digits`; the index of the first.
inline std::size_t spell_decimal(std::uint64_t value, char (&digits)[20]) noexcept {
    std::size_t first = sizeof digits;
    do {
        digits[--first] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return first;
}

// A number argument, or the usage error that names it; for one with a
// leading zero the error gives both readings.
struct NumberArgument {
    std::optional<std::uint32_t> value;
    std::string error;
};
NumberArgument number(const std::string& name, const std::string& text, std::uint32_t max = 0xFFFFFFFFu);

}  // namespace tarvek::cli
