// The first pass of a range checksum: reads the whole file once and sums
// each block's bytes as they come, per lane, as long as its records do not
// overlap; notes where each block's lines lie (RunNotes), the bytes a
// record wrote over long after they were stored (TakeBack), and which
// blocks need an image. What it cannot resolve it hands on (LeftToRead) to
// the image passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/checksum_books.h"
#include "hexfile/line_source.h"
#include "hexfile/range_pieces.h"
#include "hexfile/record.h"
#include "hexfile/record_walk.h"
#include "hexfile/run_notes.h"

namespace tarvek::hexfile {

class FirstPass {
public:
    // The file's size bounds the bookkeeping: a record takes at least 12
    // bytes of it, so no more blocks can hold data and no more runs begin.
    FirstPass(RangePieces pieces, std::size_t runs_kept, LineSource& lines, AddressState& state,
              std::int64_t file_size) noexcept;

    // The bookkeeping that this pass fills and the image passes go on with;
    // kept for the next call when this pass ends. Held here, not referred
    // to: one load less on every way of a record.
    ChecksumBooks& books() noexcept { return books_; }

    // Reads the whole file; false at a read error.
    bool read() noexcept;

    // Whether a page of the block table could not be had: a block with data
    // went unrecorded, so no sum can be trusted.
    bool out_of_memory() const noexcept { return out_of_memory_; }

    // Adds the blocks it summed to `sums`, marks the others for the passes
    // after it and says what they take in `left`. False when none is left.
    bool finish(RangeSums& sums, LeftToRead& left) noexcept;

private:
    void take_record(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept;
    bool goes_on_in_last_block(const Piece& line, std::uint32_t count, std::uint32_t address) noexcept;
    void store_run(const Piece& line, std::uint32_t index, std::uint32_t run, std::uint32_t at) noexcept;
    void find_block(std::uint16_t block) noexcept;
    void add_running(std::uint16_t block, BlockMark& mark, const Piece& text, std::size_t pair,
                     std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept;
    void add_other_run(std::uint16_t block, BlockMark& mark, const Piece& text, std::size_t pair,
                       std::uint32_t from_piece_start, std::uint32_t low, std::uint32_t high) noexcept;
    std::uint32_t add_and_keep(RunningSum& running, const Piece& text, std::size_t pair, std::uint32_t count,
                               std::uint32_t from_piece_start, std::uint32_t low) noexcept;
    void write_over_last_run(RunningSum& running, const Piece& text, std::size_t pair, std::uint32_t count,
                             std::uint32_t from_piece_start, std::uint32_t low) noexcept;
    bool take_back_later(std::size_t place, RunningSum& running, const Piece& text, std::size_t pair,
                         std::uint32_t count, std::uint32_t from_piece_start, std::uint32_t low) noexcept;
    void reserve_for_blocks() noexcept;

    static constexpr std::uint32_t no_block = 0x10000;

    ChecksumBooks books_;
    RangePieces pieces_;
    LineSource& lines_;
    AddressState& state_;
    std::uint64_t records_bound_;          // most records the file's size allows
    RunNotes notes_;
    LeftToRead left_;                      // blocks without a sum so far
    bool out_of_memory_ = false;           // a block with data found no room for its mark
    std::uint32_t last_block_ = no_block;  // the block the last run fell in, if any
    BlockMark* last_mark_ = nullptr;       // its mark (table pages never move), or null
    PieceBounds last_piece_{0, 0};         // its piece, when it has a mark
    // The complements that the current block's latest run in rising order
    // (or past a gap) stored, from last_run_low_ on. A record that then
    // writes over some of them, as when a file patches a few bytes of the
    // line before, is resolved there and then (last write wins) without an
    // image pass; one over bytes stored before, or after another block's
    // record came between, is taken back or needs an image.
    std::uint8_t last_run_[255];           // a run lies in one record
    std::uint32_t last_run_low_ = 0;
    std::uint32_t last_run_bytes_ = 0;     // 0: none kept
};

}  // namespace tarvek::hexfile
