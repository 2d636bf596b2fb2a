// Addresses as the tests spell them in expectations and traces: 0x0800ABCD.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvek::test {

inline std::string hex32(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace tarvek::test
