// A strict reader of the JSON that the tool prints for --json, so tests
// check it as a consumer would: one value, nothing after it but white
// space. Numbers must be integers (a fraction or exponent is refused).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvek::test {

struct JsonValue {
    enum class Kind { null, boolean, integer, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // A member or item; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t index) const;
    bool has(const std::string& key) const { return members.count(key) != 0; }
};

// False when text is not exactly one JSON value of the kinds above.
bool parse_json(const std::string& text, JsonValue& value);

}  // namespace tarvek::test
