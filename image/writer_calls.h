// How a run of bytes becomes calls of the library's writer
// (writehexfilefrombuffer) that together write exactly its bytes: the split
// that the writer's contract in include/tarvek.h gives, its record rule and
// the calls it asks for. The tarvek command and, through the image library,
// the Python package both take it from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek::image {

struct WriterCall {
    std::uint32_t offset;  // index in the run of the call's first byte
    std::uint32_t start;   // the writer's start and end arguments
    std::uint32_t end;
};

// At most three calls: the whole records and a short rest, a rest of 15
// going as 14 and 1.
struct WriterCalls {
    WriterCall calls[3];
    std::size_t count = 0;

    bool empty() const noexcept { return count == 0; }
    const WriterCall* begin() const noexcept { return calls; }
    const WriterCall* end() const noexcept { return calls + count; }
};

// The calls for count bytes (count >= 1) placed at start, start + count - 1
// not past 0xFFFFFFFF. Empty when no set of calls can write exactly these
// bytes: fewer than 16 that end at 0xFFFFFFFF.
constexpr WriterCalls plan_writer_calls(std::uint32_t start, std::uint32_t count) noexcept {
    WriterCalls plan{};
    const std::uint32_t last = start + (count - 1);
    const std::uint32_t whole = count - count % 16;  // bytes in records of 16
    const std::uint32_t rest = count % 16;
    // A run of 16k bytes: end = its last address, whose stretch of 15 makes
    // the final record of 16 end exactly there.
    const auto whole_run = [&](std::uint32_t offset) {
        if (whole > 0) plan.calls[plan.count++] = {offset, start + offset, start + offset + whole - 1};
    };
    // A short run (1..15 bytes) with end one past it; 15 goes as 14 and 1.
    const auto short_run = [&](std::uint32_t offset) {
        const std::uint32_t first_part = rest == 15 ? 14 : rest;
        plan.calls[plan.count++] = {offset, start + offset, start + offset + first_part};
        if (rest == 15) plan.calls[plan.count++] = {offset + 14, start + offset + 14, start + offset + 15};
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
    return plan;
}

}  // namespace tarvek::image
