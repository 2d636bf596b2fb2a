// HEX record lines for test files, checksums included.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvek::test {

// A record line of `type` at `offset` holding `data`, ended by `end`.
inline std::string record(unsigned type, unsigned offset, const std::vector<std::uint8_t>& data,
                          const char* end = "\n") {
    std::string text = ":";
    unsigned sum = 0;
    const auto put = [&](unsigned value) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", value & 0xFF);
        text += pair;
        sum += value & 0xFF;
    };
    put(static_cast<unsigned>(data.size()));
    put(offset >> 8);
    put(offset);
    put(type);
    for (const std::uint8_t byte : data) put(byte);
    put(0x100 - (sum & 0xFF));
    return text + end;
}

}  // namespace tarvek::test
