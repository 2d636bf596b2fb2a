// Text for standard output, handed on a block at a time: a command that
// prints a line for each of 100,000 segments builds no string of them all
// (growing one cost info more than its pass over the file), and spells its
// numbers straight into the block (appending each to a string cost info a
// quarter of its time: bench/run_segment_bench.py).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarvek::cli {

class TextOutput {
public:
    static constexpr std::size_t block_size = 64 * 1024;

    TextOutput() = default;
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput() { flush(); }

    TextOutput& operator<<(const std::string& text) { return add(text.data(), text.size()); }
    TextOutput& operator<<(const char* text) { return add(text, std::strlen(text)); }
    TextOutput& operator<<(std::uint64_t number) {
        char digits[20];
        std::size_t first = sizeof digits;
        do {
            digits[--first] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        return add(digits + first, sizeof digits - first);
    }
    // "0x" and eight upper-case digits.
    TextOutput& hex(std::uint32_t value) {
        static constexpr char digits[] = "0123456789ABCDEF";
        char* const at = room(10);
        at[0] = '0';
        at[1] = 'x';
        for (int index = 9; index >= 2; --index, value >>= 4) at[index] = digits[value & 0xF];
        used_ += 10;
        return *this;
    }

    void flush() {
        if (used_ != 0) std::fwrite(block_, 1, used_, stdout);
        used_ = 0;
    }

private:
    // Room for count more characters at the end of the block, which is
    // handed on first when they would not fit.
    char* room(std::size_t count) {
        if (used_ + count > block_size) flush();
        return block_ + used_;
    }

    TextOutput& add(const char* text, std::size_t length) {
        if (length > block_size) {
            flush();
            std::fwrite(text, 1, length, stdout);
            return *this;
        }
        std::memcpy(room(length), text, length);
        used_ += length;
        return *this;
    }

    char block_[block_size];
    std::size_t used_ = 0;
};

}  // namespace tarvek::cli
