#include "tools/cli/hex_scan.h"

#include <algorithm>

#include "hexfile/record_walk.h"
#include "tools/cli/hex_lines.h"

namespace tarvek::cli {

using hexfile::Piece;
using hexfile::RecordHeader;

void add_stored_run(const Piece& piece, const RecordHeader& header, std::uint32_t address,
                    std::vector<Segment>& runs) {
    std::uint32_t stored = 0;
    while (stored < header.byte_count && hexfile::data_pair(piece, stored) != hexfile::invalid_pair) ++stored;
    if (stored == 0) return;
    // Wraps modulo 2^32: four bytes at 0xFFFFFFFE give top 1, below address, so the runs are
    // 0xFFFFFFFE..0xFFFFFFFF and 0..1.
    const std::uint32_t top = address + (stored - 1);
    if (top >= address) {
        runs.push_back({address, top});
    } else {
        runs.push_back({address, 0xFFFFFFFFu});
        runs.push_back({0, top});
    }
}

namespace {

std::vector<Segment> merged(std::vector<Segment> runs) {
    std::sort(runs.begin(), runs.end(), [](const Segment& a, const Segment& b) { return a.first < b.first; });
    std::vector<Segment> segments;
    for (const Segment& run : runs) {
        // Touching runs join too: 0x00..0x0F and 0x10..0x1F become one. The sum is 64-bit because
        // last + 1 would wrap to 0 after 0xFFFFFFFF.
        if (!segments.empty() && std::uint64_t{run.first} <= std::uint64_t{segments.back().last} + 1) {
            // A run may lie wholly inside the segment, so its end must not pull last back.
            segments.back().last = std::max(segments.back().last, run.last);
        } else {
            segments.push_back(run);
        }
    }
    return segments;
}

}  // namespace

bool scan_hex_file(const std::string& path, HexScan& scan, std::string& error) {
    scan = HexScan{};
    std::vector<Segment> runs;
    hexfile::AddressState state;
    const bool read = over_lines(path, error, [&](hexfile::LineSource& lines) {
        hexfile::walk_records(lines, state,
                              [&runs](const Piece& piece, const RecordHeader& header, std::uint32_t address) {
                                  add_stored_run(piece, header, address, runs);
                              });
    });
    if (!read) return false;
    scan.segments = merged(std::move(runs));
    return true;
}

}  // namespace tarvek::cli
