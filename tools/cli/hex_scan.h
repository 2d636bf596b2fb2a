// What no export tells about a HEX file: where its data lies (segments).
// Read with the library's own record code (the line source, the record walk
// and the pair rule), so the defined addresses are exactly those that
// readhexfiletobuffer stores over the whole address space; the values at
// them are the library's to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hexfile/record.h"

namespace tarvek::cli {

// A run of defined addresses, first..last inclusive.
struct Segment {
    std::uint32_t first;
    std::uint32_t last;
    std::uint64_t length() const noexcept { return std::uint64_t{last} - first + 1; }
};

struct HexScan {
    std::vector<Segment> segments;  // in rising order, none touching another
};

// False when the file cannot be opened or read; error says why.
bool scan_hex_file(const std::string& path, HexScan& scan, std::string& error);

// The addresses a data record stores over the whole address space: its
// pairs up to the first invalid one, from its address on, wrapping through
// 0 (then as two runs). Appended to runs.
void add_stored_run(const hexfile::Piece& piece, const hexfile::RecordHeader& header, std::uint32_t address,
                    std::vector<Segment>& runs);

}  // namespace tarvek::cli
