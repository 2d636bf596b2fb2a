// An image of the image model as one line for expectations and failure
// messages: "0x00000010..0x00000013: 01 02 03 04; ..." (the first 8 bytes
// of each segment).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image.h"
#include "tests/support/hex_text.h"

namespace tarvek::test {

inline std::string describe_segments(const image::Image& image) {
    std::string text;
    for (const image::Segment& segment : image) {
        if (!text.empty()) text += "; ";
        text += hex32(segment.first) + ".." + hex32(segment.last) + ":";
        const std::uint8_t* bytes = image.bytes(segment);
        for (std::uint64_t index = 0; index < segment.length() && index < 8; ++index) {
            char pair[4];
            std::snprintf(pair, sizeof pair, " %02X", bytes[index]);
            text += pair;
        }
        if (segment.length() > 8) text += " ...";
    }
    return text;
}

// The same with "; start 05 0x..." (or 03) for a start record.
inline std::string describe_with_start(const image::Image& image) {
    std::string text = describe_segments(image);
    if (image.start().kind != image::StartKind::none)
        text += std::string("; start ") + (image.start().kind == image::StartKind::linear ? "05 " : "03 ") +
                hex32(image.start().value);
    return text;
}

}  // namespace tarvek::test
