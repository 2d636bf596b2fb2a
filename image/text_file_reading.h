// Opening a text file of records (Intel HEX, S-records) as the library's
// exports open one, and handing its lines to a format's reader.
#pragma once

#include <cstdint>

#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/read_block_size.h"
#include "image/hex_reading.h"

namespace tarvek::image {

// reading starts afresh; read_lines(lines, reading, expected_bytes) reads
// the opened file's lines, expected_bytes its size (0 when it has none).
template <typename Reading, typename ReadLines>
ReadResult read_text_file(const char* path, Reading& reading, ReadLines read_lines) noexcept {
    reading = Reading{};
    if (path == nullptr || path[0] == '\0') return ReadResult::cannot_open;
    hexfile::File file = hexfile::File::for_reading(path);
    if (!file.is_open()) return ReadResult::cannot_open;
    hexfile::LineSource lines(file, hexfile::system_line_ends(), hexfile::LineSource::no_limit,
                              hexfile::block_size_for(file));
    const std::int64_t size = file.opened_size();
    return read_lines(lines, reading, size > 0 ? static_cast<std::uint64_t>(size) : 0);
}

}  // namespace tarvek::image
