// How an image of n bytes becomes calls of writehexfilefrombuffer that
// together write exactly its bytes: the split that the writer's contract in
// include/tarvek.h gives (its record rule and the calls it asks for), which
// the Python package follows too (python/tarvek/hexfile.py, write_calls).
#pragma once

#include <cstdint>
#include <vector>

namespace tarvek::cli {

struct WriteCall {
    std::uint32_t offset;  // index in the image of the call's first byte
    std::uint32_t start;   // the writer's start and end arguments
    std::uint32_t end;
};

// The calls for count bytes (count >= 1) placed at start, start + count - 1
// not past 0xFFFFFFFF. Empty when no set of calls can write exactly these
// bytes: fewer than 16 that end at 0xFFFFFFFF.
inline std::vector<WriteCall> plan_write_calls(std::uint32_t start, std::uint32_t count) {
    std::vector<WriteCall> calls;
    const std::uint32_t last = start + (count - 1);
    const std::uint32_t whole = count - count % 16;  // bytes in records of 16
    const std::uint32_t rest = count % 16;
    // A run of 16k bytes: end = its last address, whose stretch of 15 makes
    // the final record of 16 end exactly there.
    const auto whole_run = [&](std::uint32_t offset) {
        if (whole > 0) calls.push_back({offset, start + offset, start + offset + whole - 1});
    };
    // A short run (1..15 bytes) with end one past it; 15 goes as 14 and 1.
    const auto short_run = [&](std::uint32_t offset) {
        const std::uint32_t first_part = rest == 15 ? 14 : rest;
        calls.push_back({offset, start + offset, start + offset + first_part});
        if (rest == 15) calls.push_back({offset + 14, start + offset + 14, start + offset + 15});
    };
    if (rest == 0) {
        whole_run(0);
    } else if (last != 0xFFFFFFFFu) {
        whole_run(0);
        short_run(whole);
    } else if (whole > 0) {
        // The run ends at the top of memory: the short part goes first.
        short_run(0);
        whole_run(rest);
    }
    return calls;
}

}  // namespace tarvek::cli
