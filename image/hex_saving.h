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
#include "image/text_sink.h"

namespace tarvek::image {

struct HexSaveOptions {
    bool end_of_file_record = true;
    hexfile::LineEnd line_end = hexfile::written_line_end();  // the library's writer's
};

enum class SaveResult {
    ok,
    cannot_open,   // the file could not be opened or created
    cannot_write,  // a write, or closing the file, failed
    out_of_memory,
};

SaveResult save_hex(const Image& image, TextSink& sink, const HexSaveOptions& options = {}) noexcept;

// save_hex for segments that come one after another, for a writer without
// an image of them (merge_segments, image_merge.h): each segment above the
// one before and apart from it, as an image's are.
class HexSaver {
public:
    // defined_bytes and segments, at most what will come, size the text
    // block (a small image takes no more memory than its text).
    HexSaver(TextSink& sink, const HexSaveOptions& options, std::uint64_t defined_bytes,
             std::uint64_t segments) noexcept;
    HexSaver(const HexSaver&) = delete;
    HexSaver& operator=(const HexSaver&) = delete;

    // Whether the block was had and the sink took every block so far.
    bool ok() const noexcept { return have_block_ && out_.ok(); }
    void add(std::uint32_t first, std::uint64_t length, const std::uint8_t* bytes) noexcept;
    // The start record and the End Of File record (as the options say),
    // and the last block.
    SaveResult finish(const StartAddress& start) noexcept;

private:
    TextBlock out_;
    bool have_block_;
    hexfile::LineEnd line_end_;
    bool end_of_file_record_;
    bool sse2_;
    std::uint32_t page_ = 0;  // in force: a reader starts with both bases 0
};

// Replaces whatever the file at path holds with the image's text, through
// the library's own file layer; creates the file when it is missing.
SaveResult save_hex_file(const Image& image, const char* path, const HexSaveOptions& options = {}) noexcept;

}  // namespace tarvek::image
