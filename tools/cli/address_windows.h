// The images of HEX files, a window of addresses at a time. A file may hold
// data anywhere in 4 GiB, so no command reads one whole image; and each
// read of the library goes through the whole file, so reading one segment
// per call would read a file of many small segments over and over. The
// segments of all files at hand are therefore grouped into windows of
// bounded span, and each file is read once per window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/hex_scan.h"
#include "tools/host_library.h"

namespace tarvek::cli {

// The addresses that any of the files defines, as segments (rising, none
// touching another).
std::vector<Segment> union_of(const std::vector<const std::vector<Segment>*>& files);

// Consecutive segments, grouped while the group spans at most max_span
// addresses; a longer segment makes a window of its own.
struct Window {
    Segment span;                   // from the first segment's first to the last one's last
    std::vector<Segment> segments;  // those of the group
};
constexpr std::uint64_t window_span = 1u << 20;
std::vector<Window> group_into_windows(const std::vector<Segment>& segments, std::uint64_t max_span = window_span);

// One file over one window: the values readhexfiletobuffer reads, and which
// addresses the file defines (from its own segments). The value at an
// undefined address means nothing.
struct WindowImage {
    std::vector<std::uint8_t> values;  // values[address - span.first]
    std::vector<bool> defined;
};

// False, with error, when the library cannot read the file.
bool read_window(const HostLibrary& library, const std::string& path, const std::vector<Segment>& file_segments,
                 const Segment& span, WindowImage& image, std::string& error);

// Whether address lies in one of segments (rising).
bool defines(const std::vector<Segment>& segments, std::uint32_t address);

}  // namespace tarvek::cli
