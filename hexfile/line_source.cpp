#include "hexfile/line_source.h"

#include <cstring>

#include "host/platform.h"

namespace tarvek::hexfile {

namespace {
constexpr char ctrl_z = 0x1A;
}

LineEnds system_line_ends() noexcept {
    return platform::text_mode_line_ends() ? LineEnds::text_mode : LineEnds::bytes;
}

LineSource::LineSource(File& file, LineEnds line_ends, std::uint64_t byte_limit,
                       std::size_t block_size)
    : file_(file),
      line_ends_(line_ends),
      bytes_left_(byte_limit),
      block_size_(block_size == 0 ? 1 : block_size),
      // Room for an unfinished piece, a carried CR and one block.
      buffer_(new char[longest_piece + 1 + block_size_]) {}

bool LineSource::next(Piece& piece) {
    for (;;) {
        const std::size_t available = end_ - begin_;
        const std::size_t window = available < longest_piece ? available : longest_piece;
        const char* start = buffer_.get() + begin_;
        if (const void* line_break = std::memchr(start, '\n', window)) {
            const std::size_t length = static_cast<const char*>(line_break) - start + 1;
            piece = Piece{start, length};
            begin_ += length;
            at_line_start_ = true;
            return true;
        }
        if (available >= longest_piece || (at_end_ && available > 0)) {
            piece = Piece{start, window};
            begin_ += window;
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
bool LineSource::refill() {
    const std::size_t left = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, left);
    begin_ = 0;
    end_ = left;
    std::size_t from = end_;
    if (carried_cr_) {
        buffer_[end_++] = '\r';
        carried_cr_ = false;
    }
    std::size_t wanted = block_size_;
    if (bytes_left_ < wanted) wanted = static_cast<std::size_t>(bytes_left_);
    const std::ptrdiff_t count = wanted == 0 ? 0 : file_.read(buffer_.get() + end_, wanted);
    if (count < 0) {
        failed_ = true;
        at_end_ = true;
        end_ = left;  // a read error ends the data, a carried CR included
        return false;
    }
    if (count == 0) at_end_ = true;
    bytes_left_ -= static_cast<std::uint64_t>(count);
    end_ += static_cast<std::size_t>(count);
    if (bytes_left_ == 0) at_end_ = true;
    if (line_ends_ == LineEnds::text_mode) end_ = translate_text_mode(from, end_);
    return true;
}

// Text-mode reading of buffer_[from, to) in place: drops the CR of each
// CR LF pair, cuts at a Ctrl-Z, and holds back a final CR until the next
// character is known. Returns the new end.
std::size_t LineSource::translate_text_mode(std::size_t from, std::size_t to) {
    char* const data = buffer_.get();
    if (const void* stop = std::memchr(data + from, ctrl_z, to - from)) {
        to = static_cast<std::size_t>(static_cast<const char*>(stop) - data);
        at_end_ = true;
    }
    if (!at_end_ && to > from && data[to - 1] == '\r') {
        carried_cr_ = true;
        --to;
    }
    const void* first_cr = std::memchr(data + from, '\r', to - from);
    if (first_cr == nullptr) return to;
    std::size_t read = static_cast<std::size_t>(static_cast<const char*>(first_cr) - data);
    std::size_t write = read;
    while (read < to) {
        // data[read] is a CR: keep it unless an LF follows.
        if (read + 1 < to && data[read + 1] == '\n') {
            ++read;
        }
        const void* next_cr = std::memchr(data + read + 1, '\r', to - read - 1);
        const std::size_t stretch_end =
            next_cr ? static_cast<std::size_t>(static_cast<const char*>(next_cr) - data) : to;
        std::memmove(data + write, data + read, stretch_end - read);
        write += stretch_end - read;
        read = stretch_end;
    }
    return write;
}

}  // namespace tarvek::hexfile
