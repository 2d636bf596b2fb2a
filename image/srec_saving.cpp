#include "image/srec_saving.h"

#include <algorithm>
#include <utility>

#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/pair_encode.h"
#include "platform/heap.h"

namespace tarvek::image {

namespace {

constexpr std::uint64_t record_bytes = 16;
// "S3", count, 4 address bytes, 16 data bytes, checksum, CR LF.
constexpr std::size_t longest_line = 2 + 2 + 2 * 4 + 2 * 16 + 2 + 2;
// A header record's line: "S0", count, two address bytes, the header, checksum, CR LF.
constexpr std::size_t header_line = 2 + 2 + 4 + 2 * longest_srec_header + 2 + 2;
constexpr std::size_t block_size = 1024 * 1024;

constexpr std::uint64_t type_limit[4] = {0, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// The text a block at a time; after a failed write nothing more is handed on.
class LineBlock {
public:
    LineBlock(TextSink& sink, heap::Array<char> block) noexcept : sink_(sink), block_(std::move(block)) {}

    char* reserve(std::size_t characters) noexcept {
        if (used_ + characters > block_.size()) flush();
        return block_.get() + used_;
    }
    void commit(std::size_t length) noexcept { used_ += length; }
    bool flush() noexcept {
        if (ok_ && used_ > 0) ok_ = sink_.write(block_.get(), used_);
        used_ = 0;
        return ok_;
    }

private:
    TextSink& sink_;
    heap::Array<char> block_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

void put_pair(char*& out, std::uint8_t value) noexcept {
    const std::uint16_t pair = hexfile::digit_pairs[value];
    *out++ = static_cast<char>(pair & 0xFF);
    *out++ = static_cast<char>(pair >> 8);
}

// One record at out: "S", its type, the byte count, the address in
// address_size bytes, the data and the checksum (the ones' complement of
// the sum of the bytes from the count on), then the line end.
std::size_t format_record(char* out, int type, std::size_t address_size, std::uint32_t address,
                          const std::uint8_t* data, std::size_t count, hexfile::LineEnd line_end, bool sse2) noexcept {
    char* const begin = out;
    *out++ = 'S';
    *out++ = static_cast<char>('0' + type);
    const auto byte_count = static_cast<std::uint8_t>(address_size + count + 1);
    std::uint32_t sum = byte_count;
    put_pair(out, byte_count);
    for (std::size_t index = address_size; index-- > 0;) {
        const auto value = static_cast<std::uint8_t>(address >> (8 * index));
        sum += value;
        put_pair(out, value);
    }
    if (count > 0) sum += hexfile::encode_pairs(data, static_cast<std::uint32_t>(count), out, sse2);
    out += 2 * count;
    put_pair(out, static_cast<std::uint8_t>(~sum));
    for (std::size_t index = 0; index < line_end.length; ++index) *out++ = line_end.text[index];
    return static_cast<std::size_t>(out - begin);
}

class FileSink final : public TextSink {
public:
    explicit FileSink(hexfile::File& file) noexcept : file_(file) {}
    bool write(const char* text, std::size_t length) noexcept override { return file_.write(text, length); }

private:
    hexfile::File& file_;
};

}  // namespace

bool fits_srec_type(const Image& image, int data_type) noexcept {
    if (data_type < 1 || data_type > 3) return false;
    const std::uint64_t limit = type_limit[data_type];
    if (!image.empty() && image.highest() > limit) return false;
    return image.start().kind == StartKind::none || image.start().entry_point() <= limit;
}

int smallest_srec_type(const Image& image) noexcept {
    for (int type = 1; type < 3; ++type)
        if (fits_srec_type(image, type)) return type;
    return 3;
}

SrecSaveResult save_srec(const Image& image, TextSink& sink, const SrecSaveOptions& options) noexcept {
    if (options.data_type < 0 || options.data_type > 3) return SrecSaveResult::bad_type;
    const int type = options.data_type == 0 ? smallest_srec_type(image) : options.data_type;
    if (!fits_srec_type(image, type)) return SrecSaveResult::address_too_large;
    if (options.with_header && options.header_length > longest_srec_header) return SrecSaveResult::header_too_long;
    // A small image takes no more memory than its text.
    const std::uint64_t lines = image.defined_count() / record_bytes + 2 * std::uint64_t{image.segment_count()} + 3;
    const std::size_t size = lines < block_size / longest_line ? static_cast<std::size_t>(lines) * longest_line +
                                                                     header_line
                                                               : block_size;
    heap::Array<char> block(size);
    if (!block) return SrecSaveResult::out_of_memory;
    LineBlock out(sink, std::move(block));
    const hexfile::LineEnd line_end = options.line_end;
    const bool sse2 = hexfile::sse2_paths_enabled();
    const std::size_t address_size = static_cast<std::size_t>(type) + 1;

    if (options.with_header)
        out.commit(format_record(out.reserve(header_line), 0, 2, 0, options.header, options.header_length, line_end,
                                 sse2));
    std::uint64_t records = 0;
    for (const Segment& segment : image) {
        const std::uint8_t* bytes = image.bytes(segment);
        for (std::uint64_t address = segment.first; address < segment.end();) {
            const std::uint64_t next = std::min(segment.end(), (address + record_bytes) & ~(record_bytes - 1));
            const auto count = static_cast<std::size_t>(next - address);
            out.commit(format_record(out.reserve(longest_line), type, address_size,
                                     static_cast<std::uint32_t>(address), bytes, count, line_end, sse2));
            bytes += count;
            address = next;
            ++records;
        }
    }
    // The count record has 16 or 24 bits: a larger count has none.
    if (records <= 0xFFFF)
        out.commit(format_record(out.reserve(longest_line), 5, 2, static_cast<std::uint32_t>(records), nullptr, 0,
                                 line_end, sse2));
    else if (records <= 0xFFFFFF)
        out.commit(format_record(out.reserve(longest_line), 6, 3, static_cast<std::uint32_t>(records), nullptr, 0,
                                 line_end, sse2));
    // Readers take a termination record's address as the start address,
    // 0 too: an image without one has none, as srec_cat writes it.
    if (image.start().kind != StartKind::none)
        out.commit(format_record(out.reserve(longest_line), 10 - type, address_size, image.start().entry_point(),
                                 nullptr, 0, line_end, sse2));
    return out.flush() ? SrecSaveResult::ok : SrecSaveResult::cannot_write;
}

SrecSaveResult save_srec_file(const Image& image, const char* path, const SrecSaveOptions& options) noexcept {
    if (path == nullptr || path[0] == '\0') return SrecSaveResult::cannot_open;
    std::int64_t size = 0;
    hexfile::File file = hexfile::File::for_appending(path, size);
    if (!file.is_open()) return SrecSaveResult::cannot_open;
    if (size != 0 && !file.truncate(0)) return SrecSaveResult::cannot_write;
    FileSink sink(file);
    const SrecSaveResult saved = save_srec(image, sink, options);
    const bool closed = file.close();
    return saved != SrecSaveResult::ok ? saved : closed ? SrecSaveResult::ok : SrecSaveResult::cannot_write;
}

}  // namespace tarvek::image
