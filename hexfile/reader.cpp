#include "hexfile/reader.h"

#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/pair_decode.h"
#include "hexfile/record_walk.h"

namespace tarvek::hexfile {

namespace {

// The storing rule of the image reader: inside the window every pair is
// read and stored until one is invalid, which ends the record's data;
// pairs outside the window are not read at all.
class WindowStore {
public:
    WindowStore(std::uint8_t* buffer, std::uint32_t first, std::uint32_t last)
        : buffer_(buffer), first_(first), last_(last), sse2_(sse2_paths_enabled()) {}

    void operator()(const Piece& piece, const RecordHeader& header, std::uint32_t address) {
        const std::uint32_t count = header.byte_count;
        if (count == 0) return;
        const std::uint32_t final_address = address + (count - 1);
        if (final_address >= address && address >= first_ && final_address <= last_) {
            store_inside(piece, count, address);
            return;
        }
        const Piece text{piece.text, text_length(piece)};
        for (std::uint32_t i = 0; i < count; ++i, ++address) {
            if (address < first_ || address > last_) continue;
            const int value = data_pair(text, i);
            if (value == invalid_pair) return;
            store(address, value);
        }
    }

    std::uint32_t lowest() const { return lowest_; }
    std::uint32_t highest() const { return highest_; }

private:
    // The whole record lies in the window, without a wrap through 0. Pairs
    // are read in order, so a zero byte stops them as the line's end does.
    void store_inside(const Piece& piece, std::uint32_t count, std::uint32_t address) {
        // Pairs that lie wholly on the line; the one after them, if the
        // record wants it, is cut by the line's end and so invalid.
        const std::size_t on_line =
            piece.length > data_position ? (piece.length - data_position) / 2 : 0;
        const std::uint32_t readable = on_line < count ? static_cast<std::uint32_t>(on_line) : count;
        const auto* text = reinterpret_cast<const unsigned char*>(piece.text) + data_position;
        std::uint8_t* out = buffer_ ? buffer_ + (address - first_) : nullptr;
        const std::uint32_t stored = decode_pairs(text, readable, out, sse2_);
        if (stored == 0) return;
        if (address < lowest_) lowest_ = address;
        const std::uint32_t top = address + (stored - 1);
        if (top > highest_) highest_ = top;
    }

    void store(std::uint32_t address, int value) {
        if (buffer_) buffer_[address - first_] = static_cast<std::uint8_t>(value);
        if (address < lowest_) lowest_ = address;
        if (address > highest_) highest_ = address;
    }

    std::uint8_t* buffer_;
    std::uint32_t first_;
    std::uint32_t last_;
    std::uint32_t lowest_ = 0xFFFFFFFF;
    std::uint32_t highest_ = 0;
    bool sse2_;  // pairs are decoded on the SSE2 path (fast_paths.h)
};

}  // namespace

ImageReadResult read_image(const char* file_name, std::uint8_t* buffer, std::uint32_t first,
                           std::uint32_t last) noexcept {
    const ImageReadResult not_read{HEXFILE_OPEN_FAILED, false, 0xFFFFFFFF, 0};
    // A one-address window (first == last) is read like any other.
    if (last < first) return {HEXFILE_INTERNAL_ERROR, false, 0xFFFFFFFF, 0};
    if (file_name == nullptr || file_name[0] == '\0') return not_read;
    File file = File::for_reading(file_name);
    if (!file.is_open()) return not_read;
    LineSource lines(file, system_line_ends(), LineSource::no_limit, block_size_for(file));
    // Only the line buffer is allocated; without it nothing can be read.
    if (lines.out_of_memory()) return {HEXFILE_INTERNAL_ERROR, false, 0xFFFFFFFF, 0};
    AddressState state;
    WindowStore store(buffer, first, last);
    // A read error (a directory, a failing device) is not the end of the
    // file: the data after it is unknown, so the file counts as unread.
    if (!walk_records(lines, state, store)) return not_read;
    const HexResult code = store.lowest() > store.highest() ? HEXFILE_NO_DATA : HEXFILE_OK;
    return {code, true, store.lowest(), store.highest()};
}

}  // namespace tarvek::hexfile
