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
    std::string text;
    append_hex32(text, value);
    return text;
}

void append_hex32(std::string& text, std::uint32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    char spelt[10] = {'0', 'x'};
    for (int index = 9; index >= 2; --index, value >>= 4) spelt[index] = digits[value & 0xF];
    text.append(spelt, sizeof spelt);
}

NumberArgument number(const std::string& name, const std::string& text, std::uint32_t max) {
    const auto value = parse_number(text, max);
    if (value) return {value, ""};
    return {std::nullopt, name + " is not a number 0.." + std::to_string(max) + " (0x... or decimal): '" + text + "'"};
}

}  // namespace tarvek::cli
