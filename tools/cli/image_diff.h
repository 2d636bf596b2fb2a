// Where the images of two HEX files differ: runs of addresses that both
// define with different values, or that only one of them defines. Found a
// window at a time (address_windows.h), so the memory it takes follows the
// data, not the 4 GiB address space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/hex_scan.h"
#include "tools/host_library.h"

namespace tarvek::cli {

enum class DifferenceKind { values, only_first, only_second };

struct DifferenceRun {
    DifferenceKind kind;
    Segment addresses;
    // The values at the run's first addresses, at most shown_values of
    // them; empty for the file that does not define the run.
    std::vector<std::uint8_t> first_values;
    std::vector<std::uint8_t> second_values;
};

constexpr std::size_t shown_values = 16;

struct ImageFile {
    std::string path;
    std::vector<Segment> segments;
};

// Every run of differences, in rising order; false, with error, when the
// library cannot read a file.
bool diff_images(const HostLibrary& library, const ImageFile& first, const ImageFile& second,
                 std::vector<DifferenceRun>& runs, std::string& error);

}  // namespace tarvek::cli
