// The strict check of a HEX file: what the library's lenient reader passes
// over without a word (bad checksums and digits, byte counts that disagree
// with the line, stray lines, records after the End Of File record, data
// stored twice, lines so long that the reader splits them), each with its
// line number. Lines come from the library's line source and fields from
// its record codec, so a line here is what the reader sees; the checks on
// top of them are this tool's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvek::cli {

enum class Severity { warning, error };

struct Problem {
    std::uint64_t line;  // 1-based; a problem of the whole file has the line after the last
    Severity severity;
    const char* kind;  // a fixed word for scripts: "checksum", "invalid_digit", ...
    std::string message;
};

struct Verification {
    std::vector<Problem> problems;  // in line order
    std::uint64_t lines = 0;
    std::uint64_t records = 0;  // lines the reader takes for records, up to its End Of File record

    std::size_t count(Severity severity) const;
};

// False when the file cannot be opened or read; error says why.
bool verify_hex_file(const std::string& path, Verification& verification, std::string& error);

}  // namespace tarvek::cli
