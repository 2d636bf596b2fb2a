#include "image/hex_saving.h"

#include <algorithm>
#include <utility>

#include "hexfile/fast_paths.h"
#include "hexfile/record_run.h"
#include "image/text_file_saving.h"
#include "platform/heap.h"

namespace tarvek::image {

namespace {

using hexfile::longest_written_line;

constexpr std::size_t largest_block = 1024 * 1024;

// Room for every line of the image where that is less than the largest
// block: a small image takes no more memory than its text.
std::size_t block_size_for(const Image& image) noexcept {
    const std::uint64_t defined = image.defined_count();
    // Per segment a short record at each end; per page one Extended Linear
    // Address record; the start and End Of File records.
    const std::uint64_t lines = defined / 16 + 3 * std::uint64_t{image.segment_count()} + defined / 0x10000 + 3;
    return lines < largest_block / longest_written_line ? static_cast<std::size_t>(lines) * longest_written_line
                                                         : largest_block;
}

// Room for `lines` lines of records (at most the block's size over a line's).
char* reserve_lines(TextBlock& out, std::size_t lines = 1) noexcept {
    return out.reserve(lines * longest_written_line);
}

// The records of one segment's bytes from address up to end (one past the
// last), each page's announced when it is not the page in force.
void save_segment(TextBlock& out, std::uint64_t address, std::uint64_t end, const std::uint8_t* bytes,
                  std::uint32_t& page, hexfile::LineEnd line_end, bool sse2) noexcept {
    while (address < end) {
        const auto upper = static_cast<std::uint32_t>(address >> 16);
        if (upper != page) {
            out.commit(hexfile::format_extended_linear_address(reserve_lines(out), static_cast<std::uint16_t>(upper),
                                                               line_end));
            page = upper;
        }
        const std::uint64_t page_end = std::min(end, (std::uint64_t{upper} + 1) << 16);
        // Up to the next multiple of 16, then whole records, then the rest.
        const std::uint64_t aligned = std::min(page_end, (address + 15) & ~std::uint64_t{15});
        if (aligned > address) {
            const auto count = static_cast<std::size_t>(aligned - address);
            out.commit(hexfile::format_data_record(reserve_lines(out), static_cast<std::uint16_t>(address), bytes, count,
                                                   line_end, sse2));
            bytes += count;
            address = aligned;
        }
        while (page_end - address >= 16) {
            const std::size_t records =
                std::min(static_cast<std::size_t>((page_end - address) / 16), out.size() / longest_written_line);
            out.commit(hexfile::format_every_full_record(reserve_lines(out, records), static_cast<std::uint16_t>(address),
                                                         bytes, records, line_end, sse2));
            bytes += 16 * records;
            address += 16 * std::uint64_t{records};
        }
        if (page_end > address) {
            const auto count = static_cast<std::size_t>(page_end - address);
            out.commit(hexfile::format_data_record(reserve_lines(out), static_cast<std::uint16_t>(address), bytes, count,
                                                   line_end, sse2));
            bytes += count;
            address = page_end;
        }
    }
}

}  // namespace

SaveResult save_hex(const Image& image, TextSink& sink, const HexSaveOptions& options) noexcept {
    heap::Array<char> block(block_size_for(image));
    if (!block) return SaveResult::out_of_memory;
    TextBlock out(sink, std::move(block));
    const hexfile::LineEnd line_end = options.line_end;
    const bool sse2 = hexfile::sse2_paths_enabled();
    // A reader starts with both bases 0.
    std::uint32_t page = 0;
    for (const Segment& segment : image)
        save_segment(out, segment.first, segment.end(), image.bytes(segment), page, line_end, sse2);
    const StartAddress& start = image.start();
    if (start.kind == StartKind::linear)
        out.commit(hexfile::format_start_linear_address(reserve_lines(out), start.value, line_end));
    else if (start.kind == StartKind::segment)
        out.commit(hexfile::format_start_segment_address(reserve_lines(out), start.value, line_end));
    if (options.end_of_file_record) out.commit(hexfile::format_end_of_file(reserve_lines(out), line_end));
    return out.flush() ? SaveResult::ok : SaveResult::cannot_write;
}

SaveResult save_hex_file(const Image& image, const char* path, const HexSaveOptions& options) noexcept {
    return save_text_file<SaveResult>(path, [&](TextSink& sink) { return save_hex(image, sink, options); });
}

}  // namespace tarvek::image
