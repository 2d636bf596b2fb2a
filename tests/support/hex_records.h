// HEX and S-record lines for test files, checksums included.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvek::test {

inline const std::string end_record = ":00000001FF\n";
// A type 03 start record of CS:IP 1000:0100 (entry 0x00010100), and how the
// command reports it.
inline const std::string start_03 = ":0400000310000100E8\n";
inline const std::string start_03_text = "0x10000100 (type 03, segment:offset 0x1000:0x0100)";

// A line's hex digit pairs, the sum of their values kept for its checksum.
struct SummedPairs {
    std::string text;
    unsigned sum = 0;

    void put(unsigned value) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", value & 0xFF);
        text += pair;
        sum += value & 0xFF;
    }
};

// A record line of `type` at `offset` holding `data`, ended by `end`.
inline std::string record(unsigned type, unsigned offset, const std::vector<std::uint8_t>& data,
                          const char* end = "\n") {
    SummedPairs line{":"};
    line.put(static_cast<unsigned>(data.size()));
    line.put(offset >> 8);
    line.put(offset);
    line.put(type);
    for (const std::uint8_t byte : data) line.put(byte);
    line.put(0x100 - (line.sum & 0xFF));
    return line.text + end;
}

// An S-record line of `type` at `address` holding `data`, its byte count
// and checksum right.
inline std::string srec(int type, std::uint32_t address, const std::vector<std::uint8_t>& data = {}) {
    static const int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int size = address_bytes[type];
    SummedPairs line{"S" + std::to_string(type)};
    line.put(static_cast<unsigned>(size + data.size() + 1));
    for (int index = size - 1; index >= 0; --index) line.put(address >> (8 * index));
    for (const std::uint8_t byte : data) line.put(byte);
    line.put(~line.sum);
    return line.text + "\n";
}

}  // namespace tarvek::test
