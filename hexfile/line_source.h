// The lines of a HEX file, in exactly the pieces that reading it with
// fgets into a buffer of 2048 characters yields: each piece ends after its
// line break or after 2047 characters, whichever comes first, so a longer
// line comes in several pieces. The file is read in large blocks. A UTF-8
// byte-order mark (EF BB BF) that opens the file is no part of the text,
// which begins after it: editors on Windows save one, and read as text it
// would hide the first record. The same bytes anywhere else stay text.
#pragma once

#include <cstddef>
#include <cstdint>
#include "hexfile/file.h"
#include "hexfile/record.h"
#include "platform/heap.h"

namespace tarvek::hexfile {

inline constexpr std::size_t longest_piece = 2047;

// How the bytes of the file become characters.
enum class LineEnds {
    bytes,      // as they are
    text_mode,  // CR LF reads as LF, a lone CR stays, a Ctrl-Z byte ends the file
};

// The way the files of this system are read: text mode on Windows.
LineEnds system_line_ends() noexcept;

class LineSource {
public:
    static constexpr std::size_t default_block_size = 256 * 1024;
    static constexpr std::uint64_t no_limit = ~std::uint64_t{0};

    // Reads `file` from its start, where it must stand, at most `byte_limit`
    // bytes of it. block_size is the size of each read (small ones serve
    // tests). Without memory for the block it yields nothing: see
    // out_of_memory.
    LineSource(File& file, LineEnds line_ends, std::uint64_t byte_limit = no_limit,
               std::size_t block_size = default_block_size) noexcept;
    // Reads the `size` characters at `text` as if they were a file's bytes,
    // for a host that holds a file's text in memory; the text must outlive
    // the source.
    LineSource(const char* text, std::size_t size, LineEnds line_ends,
               std::size_t block_size = default_block_size) noexcept;

    // Whether the block could not be had; nothing can be read then.
    bool out_of_memory() const noexcept { return !buffer_; }

    // The next piece; false at the end of the data or after a read error.
    // The piece stays valid until the next call.
    bool next(Piece& piece) noexcept;

    // Whether the last piece handed out ended with a line break (true
    // before the first one).
    bool at_line_start() const noexcept { return at_line_start_; }

    // Whether reading stopped at an error rather than at the end.
    bool failed() const noexcept { return failed_; }

    // Where the last piece handed out begins and where it ends (one past
    // it), until the next call of next, in bytes of the file: a CR LF pair
    // read as one LF counts as two, a byte-order mark before the first
    // piece as three. Reading again from a piece's start yields the same
    // pieces as long as the file is the same.
    std::uint64_t piece_start() const noexcept { return buffer_offset_ + piece_begin_; }
    std::uint64_t piece_end() const noexcept { return buffer_offset_ + begin_; }

    // Reads on from the file's current position, at most byte_limit bytes,
    // as a new source would, but in the block it has: for a reader that
    // moved the file to a piece's start, `offset` in the file, or back to
    // its start (0), where a byte-order mark is dropped again.
    void restart(std::uint64_t byte_limit, std::uint64_t offset = 0) noexcept;

    // Whether a Ctrl-Z byte ended the text (text mode): whatever follows it
    // in the file is never read.
    bool ended_at_ctrl_z() const noexcept { return ended_at_ctrl_z_; }

    // Where in the file, counted from where reading began, that Ctrl-Z lies.
    std::uint64_t ctrl_z_offset() const noexcept { return ctrl_z_offset_; }

private:
    LineSource(File* file, LineEnds line_ends, std::uint64_t byte_limit, std::size_t block_size) noexcept;
    bool refill() noexcept;
    void drop_byte_order_mark() noexcept;
    void hand_out(std::size_t length) noexcept;
    void end_text_at(std::size_t position) noexcept;

    std::ptrdiff_t read_block(char* into, std::size_t wanted) noexcept;

    File* file_;                // null when reading text in memory
    const char* text_ = nullptr;  // of text in memory: what is left of it
    std::size_t text_left_ = 0;
    LineEnds line_ends_;
    std::uint64_t bytes_left_;  // of the limit still to be read from the file
    std::size_t block_size_;
    heap::Array<char> buffer_;  // an unfinished piece, then one block
    std::size_t begin_ = 0;           // first character not yet handed out
    std::size_t end_ = 0;             // end of the characters read so far
    bool at_end_ = false;      // the file (or the limit, or a Ctrl-Z) has ended
    bool failed_ = false;      // a read failed
    bool ended_at_ctrl_z_ = false;  // a Ctrl-Z ended the text
    std::uint64_t bytes_read_ = 0;  // from the file so far
    std::uint64_t ctrl_z_offset_ = 0;  // of the Ctrl-Z that ended the text
    bool at_line_start_ = true;  // the last piece ended with a line break
    std::uint64_t buffer_offset_ = 0;  // in the file, of the buffer's first character
    std::size_t piece_begin_ = 0;      // in the buffer, of the last piece handed out
    bool mark_undecided_ = true;  // reading began at the file's start, and whether a
                                  // byte-order mark opens it is not known yet
    bool sse2_;                  // the search takes its SSE2 path (fast_paths.h)
};

}  // namespace tarvek::hexfile
