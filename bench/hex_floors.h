// The floors the HEX benchmark measures the library against: the plainest
// code that does the same work on well-formed files, with none of the
// library's rules for odd input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvek::bench {

// The whole file into `text`; false when it cannot be read.
bool load_whole_file(const char* path, std::vector<char>& text);

// One write of `text` to a file at `path` (made anew), as the writer's floor.
bool write_in_one_call(const char* path, const std::vector<char>& text);

// Reads the file whole and walks its records with a table of all 65536
// two-character pairs, storing data records (under Extended Linear Address
// records) into image[0, size) for addresses from `first`. False when the
// file cannot be read or a record is not well formed.
bool read_with_pair_table(const char* path, std::uint8_t* image, std::uint32_t first,
                          std::size_t size);

}  // namespace tarvek::bench
