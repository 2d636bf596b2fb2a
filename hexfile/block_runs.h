// How the passes of a range checksum take a data record: as runs of bytes,
// one per 64 KiB block it stores in (a record of at most 255 bytes touches
// at most two), each decided against its own block's piece.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hexfile/range_pieces.h"
#include "hexfile/record.h"

namespace tarvek::hexfile {

// For a record wholly in one block (the usual one), usual(count, address)
// first, which may take it (true); otherwise, and for each part of a record
// across two blocks, run(index, count, at): bytes index .. index + count - 1
// of the record, all in the block of `at`.
template <class Usual, class Run>
inline void for_each_block_run(const RecordHeader& header, std::uint32_t address, Usual&& usual, Run&& run) {
    if ((address & 0xFFFF) + header.byte_count <= block_count) {
        if (header.byte_count == 0) return;
        const std::uint32_t count = header.byte_count;
        if (!usual(count, address)) run(std::uint32_t{0}, count, address);
        return;
    }
    std::uint32_t index = 0;
    while (index < header.byte_count) {
        const std::uint32_t at = address + index;
        const std::uint32_t room = block_count - (at & 0xFFFF);
        const std::uint32_t count = std::min<std::uint32_t>(header.byte_count - index, room);
        run(index, count, at);
        index += count;
    }
}

// The part of a run (see for_each_block_run) in its block's piece:
// offsets low..high, from data pair `pair` of the record. False when none
// of it lies there.
struct RunInPiece {
    Piece text;  // the line; from a pair past the first, up to where its text ends
    std::size_t pair;
    std::uint32_t low;
    std::uint32_t high;
};

inline bool clip_to_piece(const Piece& line, std::uint32_t index, std::uint32_t count, std::uint32_t at,
                          PieceBounds piece, RunInPiece& part) noexcept {
    const std::uint32_t run_low = at & 0xFFFF;
    const std::uint32_t run_high = run_low + count - 1;
    part.low = std::max(run_low, piece.low);
    part.high = std::min(run_high, piece.high);
    if (part.low > part.high) return false;
    part.pair = index + (part.low - run_low);
    // Pairs before this one are not read here: a zero byte among them
    // ends the line as it does for the image reader jumping over them.
    part.text = part.pair == 0 ? line : Piece{line.text, text_length(line)};
    return true;
}

// The digits of data pair `first` of the line on, and how many of up to
// `count` pairs from there lie whole in it: a pair cut by the piece's end
// is invalid, as is one past it.
struct PairsAt {
    const unsigned char* digits;
    std::uint32_t readable;
};

inline PairsAt pairs_at(const Piece& line, std::size_t first, std::size_t count) noexcept {
    const std::size_t position = data_position + 2 * first;
    const std::size_t whole = position < line.length ? (line.length - position) / 2 : 0;
    // A run lies in one record: at most 255 pairs.
    return {reinterpret_cast<const unsigned char*>(line.text) + position,
            static_cast<std::uint32_t>(whole < count ? whole : count)};
}

}  // namespace tarvek::hexfile
