// A small writer of one JSON object for --json: nested objects and arrays,
// strings, integers, booleans and null, with commas and escapes handled.
// Keys are views and numbers are spelt in place: info --json writes three
// fields for each of a file's segments, of which there may be 100,000s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/cli/report.h"
#include "tools/cli/text_writes.h"

namespace tarvek::cli {

class JsonWriter {
public:
    JsonWriter() { open('{'); }
    // Hands the text on to `stream` a block at a time as it grows; text()
    // then gives what is left of it. For output of any length, which one
    // growing string made slow.
    explicit JsonWriter(std::FILE* stream) : stream_(stream) { open('{'); }

    // Members of the current object: key, then a value.
    JsonWriter& field(std::string_view key, std::string_view value) { return name(key).string(value); }
    JsonWriter& field(std::string_view key, const std::string& value) { return field(key, std::string_view(value)); }
    JsonWriter& field(std::string_view key, const char* value) { return field(key, std::string_view(value)); }
    JsonWriter& field(std::string_view key, std::uint64_t value) { return name(key).number(value); }
    JsonWriter& field(std::string_view key, std::uint32_t value) { return field(key, std::uint64_t{value}); }
    JsonWriter& field(std::string_view key, int value) {
        name(key);
        if (value < 0) text_ += '-';
        return number(value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
    }
    JsonWriter& field(std::string_view key, bool value) { return name(key).raw(value ? "true" : "false"); }
    JsonWriter& null_field(std::string_view key) { return name(key).raw("null"); }
    JsonWriter& begin_object(std::string_view key) { return name(key).open('{'); }
    JsonWriter& begin_array(std::string_view key) { return name(key).open('['); }

    // Elements of the current array.
    JsonWriter& element(std::uint64_t value) { return separate().number(value); }
    JsonWriter& element(std::string_view value) { return separate().string(value); }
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
        if (stream_ != nullptr && text_.size() >= block_size) {
            write_text(stream_, text_.data(), text_.size());
            text_.clear();
        }
        if (!first_.back()) text_ += ',';
        first_.back() = false;
        return *this;
    }
    JsonWriter& name(std::string_view key) {
        separate();
        string(key);
        text_ += ':';
        return *this;
    }
    JsonWriter& raw(std::string_view value) {
        text_ += value;
        return *this;
    }
    JsonWriter& number(std::uint64_t value) {
        char digits[20];
        const std::size_t first = spell_decimal(value, digits);
        text_.append(digits + first, sizeof digits - first);
        return *this;
    }
    // Runs of characters that need no escape go in whole.
    JsonWriter& string(std::string_view value) {
        text_ += '"';
        std::size_t run = 0;
        for (std::size_t index = 0; index < value.size(); ++index) {
            const char c = value[index];
            const auto code = static_cast<unsigned char>(c);
            if (c != '"' && c != '\\' && code >= 0x20) continue;
            text_.append(value.data() + run, index - run);
            run = index + 1;
            if (code >= 0x20) {
                text_ += '\\';
                text_ += c;
            } else {
                static const char digits[] = "0123456789abcdef";
                text_ += "\\u00";
                text_ += digits[code >> 4];
                text_ += digits[code & 15];
            }
        }
        text_.append(value.data() + run, value.size() - run);
        text_ += '"';
        return *this;
    }

    static constexpr std::size_t block_size = 64 * 1024;

    std::FILE* stream_ = nullptr;
    std::string text_;
    std::vector<char> closers_;
    std::vector<bool> first_;
};

}  // namespace tarvek::cli
