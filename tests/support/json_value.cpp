/*
 * Parses JSON text into a tree of JsonValue by recursive descent, and looks up members and items
 * in the result. parse_json() hands the caller's value to a Parser, whose parse() picks a branch
 * from the first character and comes back to itself through object() and array(). The parsing
 * methods share one cursor, at_, which only moves forward; a value that fails at any depth ends
 * the whole parse. Lookups that find nothing answer with one shared null value, so they can be
 * chained.
 */
#include "tests/support/json_value.h"

#include <cctype>
#include <limits>

namespace tarvek::test {

namespace {

// Lives until the program ends, and its own items and members are empty, so value["a"]["b"] with
// no member "a" arrives at this same object twice. An explicit null in the text reads the same;
// has() tells the two apart.
const JsonValue& missing() {
    static const JsonValue none;
    return none;
}

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // The cursor must reach the end. For "1 2" the value ends at index 1, the space is skipped and
    // at_ stays at 2 of 3, so the text is refused.
    bool document(JsonValue& value) {
        if (!parse(value)) return false;
        skip_space();
        return at_ == text_.size();
    }

private:
    // Needs a fresh value: the branches for false and null leave fields at their defaults, and
    // string() appends to what is there.
    bool parse(JsonValue& value) {
        skip_space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return object(value);
        if (c == '[') return array(value);
        if (c == '"') {
            value.kind = JsonValue::Kind::string;
            return string(value.text);
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return integer(value);
        if (word("true")) {
            value.kind = JsonValue::Kind::boolean;
            value.boolean = true;
            return true;
        }
        if (word("false")) {
            value.kind = JsonValue::Kind::boolean;
            return true;
        }
        if (word("null")) return true;
        return false;
    }

    bool object(JsonValue& value) {
        value.kind = JsonValue::Kind::object;
        ++at_;
        skip_space();
        if (take('}')) return true;
        do {
            skip_space();
            std::string key;
            // A repeated key is refused before members[key] could hand the earlier member to
            // parse() again. After a comma this line also refuses {"a":1,}, since a closing brace
            // does not start a key.
            if (!string(key) || value.members.count(key) != 0) return false;
            skip_space();
            if (!take(':') || !parse(value.members[key])) return false;
            skip_space();
        } while (take(','));
        return take('}');
    }

    bool array(JsonValue& value) {
        value.kind = JsonValue::Kind::array;
        ++at_;
        skip_space();
        if (take(']')) return true;
        do {
            value.items.emplace_back();
            // The nested parse grows only the new element's own items, so the reference from
            // back() stays valid.
            if (!parse(value.items.back())) return false;
            skip_space();
        } while (take(','));
        return take(']');
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char escape = text_[at_++];
            switch (escape) {
                case '"': case '\\': case '/': out += escape; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return false;
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char digit = text_[at_++];
                        if (!std::isxdigit(static_cast<unsigned char>(digit))) return false;
                        // Each digit moves the sum up by four bits: 001b gives 0, 0, 1 and then 1
                        // * 16 + 11 = 27.
                        code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(digit))
                                                                     ? digit - '0'
                                                                     : std::tolower(digit) - 'a' + 10);
                    }
                    if (code > 0x7F) return false;  // the tool escapes control characters only
                    out += static_cast<char>(code);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool integer(JsonValue& value) {
        value.kind = JsonValue::Kind::integer;
        const bool negative = take('-');
        const std::size_t digits_start = at_;
        std::uint64_t magnitude = 0;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
            if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        }
        if (at_ == digits_start) return false;
        if (text_[digits_start] == '0' && at_ - digits_start > 1) return false;  // no leading zeros
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        value.integer = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }

    // Compares no more than the characters left, so a text that ends inside the word does not
    // match. What follows the word is not looked at here: in truex the x makes the caller fail.
    bool word(const char* expected) {
        const std::string w(expected);
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skip_space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto found = members.find(key);
    return found == members.end() ? missing() : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < items.size() ? items[index] : missing();
}

bool parse_json(const std::string& text, JsonValue& value) {
    // Reset first, because leftovers of an earlier parse would count as duplicate keys or be
    // appended to. After a false return the value may hold the part read so far.
    value = JsonValue{};
    return Parser(text).document(value);
}

}  // namespace tarvek::test
