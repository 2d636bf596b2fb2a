// Which text format a file holds, told from its first character that is
// not blank (after a UTF-8 byte-order mark, as the line source drops one):
// ':' opens an Intel HEX record, 'S' a Motorola S-record; anything else,
// or nothing, is no text format the tools read (a binary image, say).
#pragma once

#include <cstddef>

namespace tarvek::image {

enum class FileFormat {
    intel_hex,
    srec,
    unknown,
};

// The format of a file's opening bytes.
FileFormat format_of_text(const char* text, std::size_t length) noexcept;

// The format of the file at path, from its opening bytes; unknown when it
// cannot be read either.
FileFormat format_of_file(const char* path) noexcept;

}  // namespace tarvek::image
