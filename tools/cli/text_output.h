// Text for standard output, handed on a block at a time: a command that
// prints a line for each of 100,000 segments builds no string of them all
// (growing one cost info more than its pass over the file), and spells its
// numbers straight into the block, which appending each to a string did not
// (info on bench/run_segment_bench.py's file).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/cli/report.h"
#include "tools/cli/text_writes.h"

namespace tarvek::cli {

class TextOutput {
public:
    // A block is handed on once it holds this much, through write_text
    // (text_writes.h): on Windows a write in the C runtime's text mode went
    // out a character or a line at a time.
    static constexpr std::size_t block_size = 64 * 1024;

    TextOutput() : block_(new char[block_size + room_beyond]) {}
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput() { flush(); }

    TextOutput& operator<<(const std::string& text) { return add(text.data(), text.size()); }
    TextOutput& operator<<(const char* text) { return add(text, std::strlen(text)); }
    TextOutput& operator<<(std::uint64_t number) {
        char digits[20];
        const std::size_t first = spell_decimal(number, digits);
        return add(digits + first, sizeof digits - first);
    }
    // "0x" and eight upper-case digits.
    TextOutput& hex(std::uint32_t value) {
        spell_hex32(value, block_.get() + used_);
        return grown(10);
    }
    // Room for a piece of up to room_beyond characters, spelt there by the
    // caller in one go, then added.
    char* room() noexcept { return block_.get() + used_; }
    TextOutput& added(std::size_t count) { return grown(count); }

    void flush() {
        if (used_ != 0) write_text(stdout, block_.get(), used_);
        used_ = 0;
    }

    // Past block_size, room for one piece: a number, or text up to this long.
    static constexpr std::size_t room_beyond = 256;

private:
    TextOutput& grown(std::size_t count) {
        used_ += count;
        if (used_ >= block_size) flush();
        return *this;
    }

    TextOutput& add(const char* text, std::size_t length) {
        while (length > 0) {
            const std::size_t taken = std::min(length, block_size + room_beyond - used_);
            std::memcpy(block_.get() + used_, text, taken);
            text += taken;
            length -= taken;
            grown(taken);
        }
        return *this;
    }

    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;  // below block_size between calls
};

}  // namespace tarvek::cli
