// Saving an image as Intel HEX: exactly its defined bytes, whatever their
// values (0xFF too), and its start record as it came, formatted by the
// library's own record codec (hexfile/record.h, hexfile/record_run.h), the
// one its writer formats with.
//
// Data records hold up to 16 bytes and never cross a multiple of 16, so no
// record crosses a 64 KiB page or the top of the address space, and readers
// that keep a record's offsets within its page read the same addresses as
// the library's. Each page but page 0 at the start is announced by an
// Extended Linear Address record. A type 03 start record stays type 03 with
// its CS:IP, a type 05 one type 05 with its EIP; it follows the data. An End
// Of File record ends the text unless the options leave it out (for a file
// that the library's writers are to append to).
#pragma once

#include <cstddef>

#include "hexfile/record.h"
#include "hexfile/writer.h"
#include "image/image.h"

namespace tarvek::image {

struct HexSaveOptions {
    bool end_of_file_record = true;
    hexfile::LineEnd line_end = hexfile::written_line_end();  // the library's writer's
};

// Where the text goes, a block at a time.
class TextSink {
public:
    // False when the text could not be taken; saving stops there.
    virtual bool write(const char* text, std::size_t length) noexcept = 0;

protected:
    ~TextSink() = default;
};

enum class SaveResult {
    ok,
    cannot_open,   // the file could not be opened or created
    cannot_write,  // a write, or closing the file, failed
    out_of_memory,
};

SaveResult save_hex(const Image& image, TextSink& sink, const HexSaveOptions& options = {}) noexcept;

// Replaces whatever the file at path holds with the image's text, through
// the library's own file layer; creates the file when it is missing.
SaveResult save_hex_file(const Image& image, const char* path, const HexSaveOptions& options = {}) noexcept;

}  // namespace tarvek::image
