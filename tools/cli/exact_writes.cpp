#include "tools/cli/exact_writes.h"

#include <bitset>

#include "tools/cli/report.h"

namespace tarvek::cli {

namespace {

constexpr std::uint32_t record_size = 16;

// The bytes one call writes: a last stretch of 15 includes the byte at end.
std::uint32_t bytes_of(const image::WriterCall& call) {
    const std::uint32_t distance = call.end - call.start;
    return distance % record_size == record_size - 1 ? distance + 1 : distance;
}

// The value a record is made of only, or -1 when its bytes differ.
int uniform_value(const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 1; i < count; ++i)
        if (bytes[i] != bytes[0]) return -1;
    return bytes[0];
}

std::uint8_t unused_value(const std::bitset<256>& used) {
    int value = 0;
    while (used[static_cast<std::size_t>(value)]) ++value;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<FilledWriteCall> plan_filled_write_calls(std::uint32_t start, const std::uint8_t* bytes,
                                                     std::uint32_t count) {
    std::vector<FilledWriteCall> planned;
    for (const image::WriterCall& call : image::plan_writer_calls(start, count)) {
        const std::uint32_t length = bytes_of(call);
        std::uint32_t part_offset = 0;  // within the call
        std::bitset<256> used;
        for (std::uint32_t offset = 0; offset < length; offset += record_size) {
            const std::uint32_t record = length - offset < record_size ? length - offset : record_size;
            const int value = uniform_value(bytes + call.offset + offset, record);
            if (value < 0 || used[static_cast<std::size_t>(value)]) continue;
            if (used.count() == 255) {
                // Only whole-record calls hold more than one record, so the
                // part before this one is whole records too: its end is its
                // last address.
                planned.push_back({{call.offset + part_offset, call.start + part_offset, call.start + offset - 1},
                                   unused_value(used)});
                part_offset = offset;
                used.reset();
            }
            used.set(static_cast<std::size_t>(value));
        }
        planned.push_back({{call.offset + part_offset, call.start + part_offset, call.end}, unused_value(used)});
    }
    return planned;
}

bool append_exact_run(const HostLibrary& library, const std::string& path, std::uint32_t start,
                      const std::uint8_t* bytes, std::uint32_t count, std::string& error) {
    const std::vector<FilledWriteCall> calls = plan_filled_write_calls(start, bytes, count);
    if (calls.empty()) {
        error = "the " + std::to_string(count) + " bytes at " + hex32(start) +
                ": fewer than 16 bytes that end at 0xFFFFFFFF cannot be written as records";
        return false;
    }
    for (const FilledWriteCall& planned : calls) {
        if (library.writehexfilefrombuffer(path.c_str(), bytes + planned.call.offset, planned.call.start,
                                           planned.call.end, planned.fill) != 0) {
            error = "cannot be written";
            return false;
        }
    }
    return true;
}

}  // namespace tarvek::cli
