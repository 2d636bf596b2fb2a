// What no export tells about a HEX file: where its data lies (segments) and
// which records it holds. Read with the library's own record code (the line
// source, the record walk and the pair rule), so the defined addresses are
// exactly those that readhexfiletobuffer stores over the whole address space;
// the values at them are the library's to read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvek::cli {

// A run of defined addresses, first..last inclusive.
struct Segment {
    std::uint32_t first;
    std::uint32_t last;
    std::uint64_t length() const noexcept { return std::uint64_t{last} - first + 1; }
};

struct HexScan {
    std::vector<Segment> segments;  // in rising order, none touching another
    // Records with a valid header, by type, up to the End Of File record.
    std::map<int, std::uint64_t> record_counts;
    bool end_of_file = false;  // an End Of File record ended the reading
};

// False when the file cannot be opened or read; error says why.
bool scan_hex_file(const std::string& path, HexScan& scan, std::string& error);

}  // namespace tarvek::cli
