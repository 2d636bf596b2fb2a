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
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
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
