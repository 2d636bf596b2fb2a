// Images of the image model for the tests: made from writes, taken apart
// into address maps, checked for the segments' form, and spelt as one line
// for expectations and failure messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_builder.h"
#include "tests/support/hex_text.h"

namespace tarvek::test {

// Defined addresses and their values: what images are compared as.
using AddressMap = std::map<std::uint32_t, std::uint8_t>;

struct Write {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// The image of the writes, later over earlier.
inline image::Image built(const std::vector<Write>& writes, const image::StartAddress& start = {}) {
    image::ImageBuilder builder;
    for (const Write& write : writes) EXPECT_TRUE(builder.write(write.address, write.bytes.data(), write.bytes.size()));
    image::Image image;
    EXPECT_TRUE(builder.finish(image, start));
    return image;
}

inline AddressMap map_of(const image::Image& image) {
    AddressMap map;
    for (const image::Segment& segment : image)
        for (std::uint64_t index = 0; index < segment.length(); ++index)
            map[static_cast<std::uint32_t>(segment.first + index)] = image.bytes(segment)[index];
    return map;
}

// Segments as maximal runs: each apart from the next.
inline void expect_well_formed(const image::Image& image) {
    for (std::size_t index = 1; index < image.segment_count(); ++index)
        EXPECT_GT(image.segment(index).first, image.segment(index - 1).end()) << index;
}

// "0x00000010..0x00000013: 01 02 03 04; ..." (the first 8 bytes of each segment).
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

// A table of lines, each with the kinds (space apart, "" for none) that a
// reading notes it for, as one text and the notes expected of it.
struct NotedLine {
    std::string line;
    const char* kinds;
};
struct NotedText {
    std::string text;                // the lines, each ended by "\n"
    std::vector<std::string> notes;  // "LINE KIND", line numbers from 1
};

inline NotedText noted_text(const std::vector<NotedLine>& rows) {
    NotedText noted;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        noted.text += rows[index].line + "\n";
        const std::string kinds = rows[index].kinds;
        for (std::size_t begin = 0; begin < kinds.size();) {
            const std::size_t end = std::min(kinds.find(' ', begin), kinds.size());
            noted.notes.push_back(std::to_string(index + 1) + " " + kinds.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    return noted;
}

// What a reading of either format passed over, a line at a time, as
// "LINE KIND".
template <typename Reading>
std::vector<std::string> passed_over_lines(const Reading& reading) {
    std::vector<std::string> lines;
    for (const auto& entry : reading.passed_over)
        for (std::uint64_t line = entry.line; line < entry.line + entry.lines; ++line)
            lines.push_back(std::to_string(line) + " " + kind_name(entry.kind));
    return lines;
}

}  // namespace tarvek::test
