// Text for standard output, handed on a block at a time: a command that
// prints a line for each of 100,000 segments builds no string of them all
// (growing one cost info more than its pass over the file:
// bench/run_segment_bench.py).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/cli/report.h"

namespace tarvek::cli {

class TextOutput {
public:
    static constexpr std::size_t block_size = 64 * 1024;

    TextOutput() { block_.reserve(block_size + 256); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput() { flush(); }

    TextOutput& operator<<(const std::string& text) { return add(text.data(), text.size()); }
    TextOutput& operator<<(const char* text) { return add(text, std::char_traits<char>::length(text)); }
    TextOutput& operator<<(std::uint64_t number) {
        char digits[20];
        std::size_t first = sizeof digits;
        do {
            digits[--first] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        return add(digits + first, sizeof digits - first);
    }
    TextOutput& hex(std::uint32_t value) {
        append_hex32(block_, value);
        return *this;
    }

    void flush() {
        if (!block_.empty()) std::fwrite(block_.data(), 1, block_.size(), stdout);
        block_.clear();
    }

private:
    TextOutput& add(const char* text, std::size_t length) {
        block_.append(text, length);
        if (block_.size() >= block_size) flush();
        return *this;
    }

    std::string block_;
};

}  // namespace tarvek::cli
