#include "tools/cli/report.h"

#include <cerrno>
#include <cstdio>

#include "tools/numbers.h"

namespace tarvek::cli {

namespace {

// A failure or usage error went to standard error: the run's one line,
// which a failing standard output does not follow with a second.
bool failure_reported = false;

}  // namespace

int failure(const Command& command, const std::string& what) {
    std::fprintf(stderr, "tarvek %s: %s\n", command.name, what.c_str());
    failure_reported = true;
    return command.failure_status;
}

int usage_error(const Command& command, const std::string& what) {
    std::fprintf(stderr, "tarvek %s: %s (usage: tarvek %s)\n", command.name, what.c_str(), command.synopsis);
    failure_reported = true;
    return exit_usage;
}

int close_standard_output(const Command* command, int status) {
    // A failed write leaves the stream's error set; what still waits in its
    // buffer fails at the flush; the close can fail on its own. A standard
    // output that was closed before the run and got nothing is no failure
    // (the close finds no handle).
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0 || (written && errno == EBADF);
    if ((written && closed) || failure_reported) return status;
    if (command == nullptr)
        std::fprintf(stderr, "tarvek: standard output cannot be written\n");
    else
        return failure(*command, "standard output cannot be written");
    return exit_failure;
}

std::string hex32(std::uint32_t value) {
    char spelt[10];
    spell_hex32(value, spelt);
    return std::string(spelt, sizeof spelt);
}

NumberArgument number(const std::string& name, const std::string& text, std::uint32_t max) {
    const auto value = parse_number(text, max);
    if (value) return {value, ""};
    if (has_leading_zero(text)) {
        const std::size_t first_digit = text.find_first_not_of('0');
        const std::string decimal = first_digit == std::string::npos ? "0" : text.substr(first_digit);
        return {std::nullopt, name + " has a leading zero: '" + text + "' (0x" + text + " if it is hexadecimal, " +
                                  decimal + " if decimal)"};
    }
    return {std::nullopt, name + " is not a number 0.." + std::to_string(max) + " (0x... or decimal): '" + text + "'"};
}

}  // namespace tarvek::cli
