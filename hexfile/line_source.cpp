#include "hexfile/line_source.h"

#include <cstring>

#include "hexfile/fast_paths.h"
#include "hexfile/text_search.h"
#include "platform/platform.h"

namespace tarvek::hexfile {

constexpr char ctrl_z = 0x1A;
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr std::size_t byte_order_mark_length = sizeof byte_order_mark - 1;

LineEnds system_line_ends() noexcept {
    return platform::text_mode_line_ends() ? LineEnds::text_mode : LineEnds::bytes;
}

LineSource::LineSource(File& file, LineEnds line_ends, std::uint64_t byte_limit, std::size_t block_size) noexcept
    : LineSource(&file, line_ends, byte_limit, block_size) {}

LineSource::LineSource(const char* text, std::size_t size, LineEnds line_ends, std::size_t block_size) noexcept
    : LineSource(static_cast<File*>(nullptr), line_ends, size, block_size) {
    text_ = text;
    text_left_ = text == nullptr ? 0 : size;
}

LineSource::LineSource(File* file, LineEnds line_ends, std::uint64_t byte_limit, std::size_t block_size) noexcept
    : file_(file),
      line_ends_(line_ends),
      bytes_left_(byte_limit),
      block_size_(block_size == 0 ? 1 : block_size),
      // Room for an unfinished piece (up to 2048 bytes in text mode) and one block.
      buffer_(longest_piece + 1 + block_size_),
      sse2_(sse2_paths_enabled()) {
    if (!buffer_) {
        at_end_ = true;
        failed_ = true;
    }
}

// A block from the file, or the next characters of the text in memory.
std::ptrdiff_t LineSource::read_block(char* into, std::size_t wanted) noexcept {
    if (file_ != nullptr) return file_->read(into, wanted);
    const std::size_t count = wanted < text_left_ ? wanted : text_left_;
    if (count > 0) std::memcpy(into, text_, count);
    text_ += count;
    text_left_ -= count;
    return static_cast<std::ptrdiff_t>(count);
}

// In text mode a CR LF pair counts as one character, so 2048 bytes may
// make a piece of 2047 characters: CR LF is dropped to LF in place, by
// overwriting the CR, and the piece ends there. Every other CR stays. Only
// the pair that ends a piece can be a CR LF pair, since any LF ends it.
// A Ctrl-Z is looked for in the same pass as the line break, so only the
// text up to the next break is ever searched for it: one that lies further
// on is found when the pieces reach it, before another block is read.
bool LineSource::next(Piece& piece) noexcept {
    if (!buffer_) return false;
    const bool text_mode = line_ends_ == LineEnds::text_mode;
    const std::size_t raw_piece = text_mode ? longest_piece + 1 : longest_piece;
    const char text_end = text_mode ? ctrl_z : '\n';
    for (;;) {
        const std::size_t available = end_ - begin_;
        const std::size_t window = available < raw_piece ? available : raw_piece;
        char* const start = buffer_.get() + begin_;
        char* const line_break = find_line_end(start, window, text_end, sse2_);
        if (line_break && *line_break == ctrl_z) {
            end_text_at(static_cast<std::size_t>(line_break - buffer_.get()));
            continue;
        }
        if (line_break) {
            std::size_t length = static_cast<std::size_t>(line_break - start) + 1;
            if (text_mode && length >= 2 && line_break[-1] == '\r') {
                line_break[-1] = '\n';
                piece = Piece{start, length - 1};
                hand_out(length);
                at_line_start_ = true;
                return true;
            }
            if (length <= longest_piece) {
                piece = Piece{start, length};
                hand_out(length);
                at_line_start_ = true;
                return true;
            }
            // An LF at byte 2048 without a CR before it starts the next piece.
        }
        if (available >= raw_piece || (at_end_ && available > 0)) {
            const std::size_t length = window < longest_piece ? window : longest_piece;
            piece = Piece{start, length};
            hand_out(length);
            at_line_start_ = false;
            return true;
        }
        if (at_end_ || !refill()) {
            if (end_ == begin_) return false;
        }
    }
}

void LineSource::restart(std::uint64_t byte_limit, std::uint64_t offset) noexcept {
    bytes_left_ = byte_limit;
    begin_ = end_ = 0;
    at_end_ = !buffer_;
    failed_ = !buffer_;
    ended_at_ctrl_z_ = false;
    bytes_read_ = ctrl_z_offset_ = 0;
    at_line_start_ = true;
    buffer_offset_ = offset;
    piece_begin_ = 0;
    mark_undecided_ = offset == 0;
}

// The next `length` bytes of the buffer make the piece handed out. Its
// offsets in the file follow from where it lies in the buffer, so that a
// reader that never asks for them pays one store.
void LineSource::hand_out(std::size_t length) noexcept {
    piece_begin_ = begin_;
    begin_ += length;
}

// Moves what is left to the front and reads one more block behind it.
// False when nothing more can come.
bool LineSource::refill() noexcept {
    const std::size_t left = end_ - begin_;
    buffer_offset_ += begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, left);
    begin_ = 0;
    end_ = left;
    std::size_t wanted = block_size_;
    if (bytes_left_ < wanted) wanted = static_cast<std::size_t>(bytes_left_);
    const std::ptrdiff_t count = wanted == 0 ? 0 : read_block(buffer_.get() + end_, wanted);
    if (count < 0) {
        failed_ = true;
        at_end_ = true;
        return false;
    }
    if (count == 0) at_end_ = true;
    bytes_left_ -= static_cast<std::uint64_t>(count);
    if (bytes_left_ == 0) at_end_ = true;
    bytes_read_ += static_cast<std::uint64_t>(count);
    end_ += static_cast<std::size_t>(count);
    if (mark_undecided_) drop_byte_order_mark();
    return true;
}

// Decided in refill, before any piece is handed out: until it is, the
// buffer holds at most the first two bytes of a mark, which hold no line
// break or Ctrl-Z for next to end a piece at, so next reads on. A file
// that ends within those bytes is no mark.
void LineSource::drop_byte_order_mark() noexcept {
    const std::size_t held = end_ < byte_order_mark_length ? end_ : byte_order_mark_length;
    const bool mark_so_far = std::memcmp(buffer_.get(), byte_order_mark, held) == 0;
    if (mark_so_far && held < byte_order_mark_length && !at_end_) return;
    if (mark_so_far && held == byte_order_mark_length) begin_ = byte_order_mark_length;
    mark_undecided_ = false;
}

// A Ctrl-Z at buffer position `position` ends a text file there.
void LineSource::end_text_at(std::size_t position) noexcept {
    // The buffer ends where the bytes read so far end.
    ctrl_z_offset_ = bytes_read_ - static_cast<std::uint64_t>(end_ - position);
    end_ = position;
    at_end_ = true;
    ended_at_ctrl_z_ = true;
}

}  // namespace tarvek::hexfile
