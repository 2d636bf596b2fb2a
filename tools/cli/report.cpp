/*
 * Shapes what commands tell the user: error lines that go to standard error and hand back the exit
 * code to return, and the number texts and number arguments that commands share.
 */
#include "tools/cli/report.h"

#include <cstdio>

#include "tools/numbers.h"

namespace tarvek::cli {

int failure(const Command& command, const std::string& what) {
    std::fprintf(stderr, "tarvek %s: %s\n", command.name, what.c_str());
    return exit_failure;
}

int usage_error(const Command& command, const std::string& what) {
    std::fprintf(stderr, "tarvek %s: %s (usage: tarvek %s)\n", command.name, what.c_str(), command.synopsis);
    return exit_usage;
}

std::string hex32(std::uint32_t value) {
    // Ten characters and the terminator fit, so the text is not cut.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

NumberArgument number(const std::string& name, const std::string& text, std::uint32_t max) {
    const auto value = parse_number(text, max);
    if (value) return {value, ""};
    return {std::nullopt, name + " is not a number 0.." + std::to_string(max) + " (0x... or decimal): '" + text + "'"};
}

}  // namespace tarvek::cli
