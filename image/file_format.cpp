#include "image/file_format.h"

#include <cstring>

#include "hexfile/file.h"

namespace tarvek::image {

namespace {

bool blank(char character) noexcept {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

// Blank lines before the first record are rare and short: a file that
// opens with more than this much white space is no text of records.
constexpr std::size_t opening_bytes = 4096;

}  // namespace

FileFormat format_of_text(const char* text, std::size_t length) noexcept {
    std::size_t at = 0;
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at = 3;
    while (at < length && blank(text[at])) ++at;
    if (at == length) return FileFormat::unknown;
    if (text[at] == ':') return FileFormat::intel_hex;
    if (text[at] == 'S') return FileFormat::srec;
    return FileFormat::unknown;
}

FileFormat format_of_file(const char* path) noexcept {
    if (path == nullptr || path[0] == '\0') return FileFormat::unknown;
    hexfile::File file = hexfile::File::for_reading(path);
    if (!file.is_open()) return FileFormat::unknown;
    char opening[opening_bytes];
    std::size_t length = 0;
    while (length < sizeof opening) {
        const std::ptrdiff_t count = file.read(opening + length, sizeof opening - length);
        if (count <= 0) break;
        length += static_cast<std::size_t>(count);
    }
    return format_of_text(opening, length);
}

}  // namespace tarvek::image
