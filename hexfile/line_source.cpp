#include "hexfile/line_source.h"

#include <cstring>

#include "host/platform.h"

namespace tarvek::hexfile {

namespace {

constexpr char ctrl_z = 0x1A;

// The first `wanted` byte in data[0, size), or null. A word at a time: the
// C runtime's memchr of the 32-bit DLL goes byte by byte.
char* find_byte(char* data, std::size_t size, char wanted) {
    using Word = std::uintptr_t;
    constexpr Word ones = ~Word{0} / 0xFF;  // 0x0101...
    constexpr Word highs = ones * 0x80;     // 0x8080...
    const Word pattern = ones * static_cast<unsigned char>(wanted);
    std::size_t at = 0;
    for (; at + sizeof(Word) <= size; at += sizeof(Word)) {
        Word word;
        std::memcpy(&word, data + at, sizeof word);
        word ^= pattern;  // a zero byte where the wanted one is
        if ((word - ones) & ~word & highs) break;
    }
    for (; at < size; ++at)
        if (data[at] == wanted) return data + at;
    return nullptr;
}

}  // namespace

LineEnds system_line_ends() noexcept {
    return platform::text_mode_line_ends() ? LineEnds::text_mode : LineEnds::bytes;
}

LineSource::LineSource(File& file, LineEnds line_ends, std::uint64_t byte_limit,
                       std::size_t block_size) noexcept
    : file_(file),
      line_ends_(line_ends),
      bytes_left_(byte_limit),
      block_size_(block_size == 0 ? 1 : block_size),
      // Room for an unfinished piece (up to 2048 bytes in text mode) and one block.
      buffer_(longest_piece + 1 + block_size_) {
    if (!buffer_) {
        at_end_ = true;
        failed_ = true;
    }
}

// In text mode a CR LF pair counts as one character, so 2048 bytes may
// make a piece of 2047 characters: CR LF is dropped to LF in place, by
// overwriting the CR, and the piece ends there. Every other CR stays. Only
// the pair that ends a piece can be a CR LF pair, since any LF ends it.
bool LineSource::next(Piece& piece) noexcept {
    if (!buffer_) return false;
    const bool text_mode = line_ends_ == LineEnds::text_mode;
    const std::size_t raw_piece = text_mode ? longest_piece + 1 : longest_piece;
    for (;;) {
        const std::size_t available = end_ - begin_;
        const std::size_t window = available < raw_piece ? available : raw_piece;
        char* const start = buffer_.get() + begin_;
        if (char* const line_break = find_byte(start, window, '\n')) {
            std::size_t length = static_cast<std::size_t>(line_break - start) + 1;
            if (text_mode && length >= 2 && line_break[-1] == '\r') {
                line_break[-1] = '\n';
                piece = Piece{start, length - 1};
                begin_ += length;
                at_line_start_ = true;
                return true;
            }
            if (length <= longest_piece) {
                piece = Piece{start, length};
                begin_ += length;
                at_line_start_ = true;
                return true;
            }
            // An LF at byte 2048 without a CR before it starts the next piece.
        }
        if (available >= raw_piece || (at_end_ && available > 0)) {
            const std::size_t length = window < longest_piece ? window : longest_piece;
            piece = Piece{start, length};
            begin_ += length;
            at_line_start_ = false;
            return true;
        }
        if (at_end_ || !refill()) {
            if (end_ == begin_) return false;
        }
    }
}

// Moves what is left to the front and reads one more block behind it.
// False when nothing more can come.
bool LineSource::refill() noexcept {
    const std::size_t left = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, left);
    begin_ = 0;
    end_ = left;
    std::size_t wanted = block_size_;
    if (bytes_left_ < wanted) wanted = static_cast<std::size_t>(bytes_left_);
    const std::ptrdiff_t count = wanted == 0 ? 0 : file_.read(buffer_.get() + end_, wanted);
    if (count < 0) {
        failed_ = true;
        at_end_ = true;
        return false;
    }
    if (count == 0) at_end_ = true;
    bytes_left_ -= static_cast<std::uint64_t>(count);
    if (bytes_left_ == 0) at_end_ = true;
    const std::uint64_t block_offset = bytes_read_;
    bytes_read_ += static_cast<std::uint64_t>(count);
    if (line_ends_ == LineEnds::text_mode) {
        // A Ctrl-Z byte ends a text file.
        char* const block = buffer_.get() + end_;
        if (const char* stop = find_byte(block, static_cast<std::size_t>(count), ctrl_z)) {
            end_ = static_cast<std::size_t>(stop - buffer_.get());
            at_end_ = true;
            ended_at_ctrl_z_ = true;
            ctrl_z_offset_ = block_offset + static_cast<std::uint64_t>(stop - block);
            return true;
        }
    }
    end_ += static_cast<std::size_t>(count);
    return true;
}

}  // namespace tarvek::hexfile
