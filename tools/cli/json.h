// A small writer of one JSON object for --json: nested objects and arrays,
// strings, integers, booleans and null, with commas and escapes handled.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvek::cli {

class JsonWriter {
public:
    JsonWriter() { open('{'); }

    // Members of the current object: key, then a value.
    JsonWriter& field(const std::string& key, const std::string& value) { return name(key).string(value); }
    JsonWriter& field(const std::string& key, const char* value) { return name(key).string(value); }
    JsonWriter& field(const std::string& key, std::uint64_t value) { return name(key).raw(std::to_string(value)); }
    JsonWriter& field(const std::string& key, std::uint32_t value) { return field(key, std::uint64_t{value}); }
    JsonWriter& field(const std::string& key, int value) { return name(key).raw(std::to_string(value)); }
    JsonWriter& field(const std::string& key, bool value) { return name(key).raw(value ? "true" : "false"); }
    JsonWriter& null_field(const std::string& key) { return name(key).raw("null"); }
    JsonWriter& begin_object(const std::string& key) { return name(key).open('{'); }
    JsonWriter& begin_array(const std::string& key) { return name(key).open('['); }

    // Elements of the current array.
    JsonWriter& element(std::uint64_t value) { return separate().raw(std::to_string(value)); }
    JsonWriter& element(const std::string& value) { return separate().string(value); }
    JsonWriter& begin_object() { return separate().open('{'); }

    JsonWriter& end() { return close(); }

    // The whole text, every bracket closed, with a line break at the end;
    // the writer is done with then.
    std::string text() {
        while (!closers_.empty()) close();
        text_ += '\n';
        return std::move(text_);
    }

private:
    JsonWriter& open(char bracket) {
        text_ += bracket;
        closers_.push_back(bracket == '{' ? '}' : ']');
        first_.push_back(true);
        return *this;
    }
    JsonWriter& close() {
        text_ += closers_.back();
        closers_.pop_back();
        first_.pop_back();
        return *this;
    }
    JsonWriter& separate() {
        if (!first_.back()) text_ += ',';
        first_.back() = false;
        return *this;
    }
    JsonWriter& name(const std::string& key) {
        separate();
        string(key);
        text_ += ':';
        return *this;
    }
    JsonWriter& raw(const std::string& value) {
        text_ += value;
        return *this;
    }
    JsonWriter& string(const std::string& value) {
        text_ += '"';
        for (const char c : value) {
            const auto code = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (code < 0x20) {
                static const char digits[] = "0123456789abcdef";
                text_ += "\\u00";
                text_ += digits[code >> 4];
                text_ += digits[code & 15];
            } else {
                text_ += c;
            }
        }
        text_ += '"';
        return *this;
    }

    std::string text_;
    std::vector<char> closers_;
    std::vector<bool> first_;
};

}  // namespace tarvek::cli
