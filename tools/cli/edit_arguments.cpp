#include "tools/cli/edit_arguments.h"

#include "tools/cli/report.h"
#include "tools/numbers.h"

namespace tarvek::cli {

namespace {

bool range_of(const std::string& first_name, const std::string& first_text, const std::string& last_name,
              const std::string& last_text, std::vector<image::AddressRange>& ranges, std::string& error) {
    const NumberArgument first = number(first_name, first_text);
    const NumberArgument last = number(last_name, last_text);
    if (!first.value || !last.value) {
        error = first.value ? last.error : first.error;
        return false;
    }
    if (*last.value < *first.value) {
        error = last_name + " " + last_text + " lies below " + first_name + " " + first_text;
        return false;
    }
    ranges.push_back({*first.value, *last.value});
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_range_pairs(const std::vector<std::string>& texts, std::vector<image::AddressRange>& ranges,
                       std::string& error) {
    if (texts.empty() || texts.size() % 2 != 0) {
        error = "ranges come as FIRST LAST pairs";
        return false;
    }
    for (std::size_t index = 0; index < texts.size(); index += 2)
        if (!range_of("FIRST", texts[index], "LAST", texts[index + 1], ranges, error)) return false;
    return true;
}

bool parse_range_list(const std::string& name, const std::string& text, std::vector<image::AddressRange>& ranges,
                      std::string& error) {
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = text.find(',', begin);
        const std::string item = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        const std::size_t dash = item.find('-');
        if (dash == std::string::npos) {
            error = name + " takes ranges FIRST-LAST separated by commas, not '" + item + "'";
            return false;
        }
        if (!range_of(name + " first", item.substr(0, dash), name + " last", item.substr(dash + 1), ranges, error))
            return false;
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return true;
}

bool parse_delta(const std::string& text, std::int64_t& delta, std::string& error) {
    const bool negative = !text.empty() && text[0] == '-';
    const bool signed_text = negative || (!text.empty() && text[0] == '+');
    const NumberArgument magnitude = number("DELTA", signed_text ? text.substr(1) : text);
    if (!magnitude.value) {
        error = magnitude.error;
        return false;
    }
    delta = negative ? -std::int64_t{*magnitude.value} : std::int64_t{*magnitude.value};
    return true;
}

bool parse_hex_bytes(const std::string& text, std::vector<std::uint8_t>& bytes, std::string& error) {
    const auto refuse = [&](const std::string& why) {
        error = "HEXBYTES '" + text + "': " + why;
        return false;
    };
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return refuse("bytes in memory order as pairs of hex digits (DEADBEEF), without 0x");
    bytes.clear();
    for (std::size_t index = 0; index < text.size();) {
        const char c = text[index];
        if (c == ' ' || c == ':' || c == ',') {
            ++index;
            continue;
        }
        const int high = hex_digit(c);
        const int low = index + 1 < text.size() ? hex_digit(text[index + 1]) : -1;
        if (high < 0 || low < 0) return refuse("each byte is two hex digits");
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        index += 2;
    }
    if (bytes.empty()) return refuse("no bytes");
    return true;
}

}  // namespace tarvek::cli
