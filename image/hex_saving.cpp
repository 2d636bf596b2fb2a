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

// Room for every line of an image of `defined` bytes in `segments` where
// that is less than the largest block: a small image takes no more memory
// than its text.
std::size_t block_size_for(std::uint64_t defined, std::uint64_t segments) noexcept {
    // Per segment a short record at each end; per page one Extended Linear
    // Address record; the start and End Of File records.
    const std::uint64_t lines = defined / 16 + 3 * segments + defined / 0x10000 + 3;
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

HexSaver::HexSaver(TextSink& sink, const HexSaveOptions& options, std::uint64_t defined_bytes,
                   std::uint64_t segments) noexcept
    : out_(sink, heap::Array<char>(block_size_for(defined_bytes, segments))),
      have_block_(out_.size() != 0),
      line_end_(options.line_end),
      end_of_file_record_(options.end_of_file_record),
      sse2_(hexfile::sse2_paths_enabled()) {}

void HexSaver::add(std::uint32_t first, std::uint64_t length, const std::uint8_t* bytes) noexcept {
    if (ok()) save_segment(out_, first, std::uint64_t{first} + length, bytes, page_, line_end_, sse2_);
}

SaveResult HexSaver::finish(const StartAddress& start) noexcept {
    if (!have_block_) return SaveResult::out_of_memory;
    if (start.kind == StartKind::linear)
        out_.commit(hexfile::format_start_linear_address(reserve_lines(out_), start.value, line_end_));
    else if (start.kind == StartKind::segment)
        out_.commit(hexfile::format_start_segment_address(reserve_lines(out_), start.value, line_end_));
    if (end_of_file_record_) out_.commit(hexfile::format_end_of_file(reserve_lines(out_), line_end_));
    return out_.flush() ? SaveResult::ok : SaveResult::cannot_write;
}

SaveResult save_hex(const Image& image, TextSink& sink, const HexSaveOptions& options) noexcept {
    HexSaver saver(sink, options, image.defined_count(), image.segment_count());
    for (const Segment& segment : image) saver.add(segment.first, segment.length(), image.bytes(segment));
    return saver.finish(image.start());
}

SaveResult save_hex_file(const Image& image, const char* path, const HexSaveOptions& options) noexcept {
    return save_text_file<SaveResult>(path, [&](TextSink& sink) { return save_hex(image, sink, options); });
}

}  // namespace tarvek::image
