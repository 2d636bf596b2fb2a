// The passes of a range checksum after the first: the blocks the first pass
// could not sum (LeftToRead) get images, each holding the complement of
// each stored byte (last write wins), made of their stretches only; a
// take-back's image is the bytes its record wrote over. A pass over
// recorded runs reads only the spans of the file that store in its blocks;
// blocks whose runs were not all noted wait for passes over the whole file.
// After a pass each image's lane sums are added to the sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hexfile/checksum_books.h"
#include "hexfile/line_source.h"
#include "hexfile/pass_images.h"
#include "hexfile/range_pieces.h"
#include "hexfile/record.h"
#include "hexfile/record_walk.h"

namespace tarvek::hexfile {

class ImagePasses {
public:
    ImagePasses(ChecksumBooks& books, RangePieces pieces, std::size_t blocks_per_pass, const LeftToRead& left,
                LineSource& lines, AddressState& state) noexcept;

    // Readies the next pass. While blocks with recorded runs are left, it
    // takes the next of them in the order of their runs, as many as it has
    // slots and image memory for, and returns true: read the spans that
    // next_span gives. Otherwise false: read the whole file.
    bool plan_pass() noexcept;

    // Where the file is to be read in this pass: the runs of the blocks
    // taken, in file order, those that overlap or lie close joined into one
    // span, so that no line is read twice. False when none is left.
    bool next_span(Run& span) noexcept;

    // Reads from where the line source stands, with the bases in `state`;
    // false at a read error.
    bool read() noexcept;

    // Adds the pieces of this pass to the sums, marks their blocks done and
    // readies the deferred ones for the next pass. False when none is left.
    bool finish_pass(RangeSums& sums) noexcept;

    // Whether the last pass could take no block while some wait: without
    // memory for one image, further passes would not get on.
    bool stalled() const noexcept { return stalled_; }

private:
    void take_record(const Piece& line, const RecordHeader& header, std::uint32_t address) noexcept;
    bool goes_on_in_last_block(const Piece& line, std::uint32_t count, std::uint32_t address) noexcept;
    void store_run(const Piece& line, std::uint32_t index, std::uint32_t run, std::uint32_t at) noexcept;
    void find_block(std::uint16_t block) noexcept;
    bool past_take_back(const SlotUse& use) const noexcept;

    static constexpr std::uint32_t no_block = 0x10000;

    ChecksumBooks& books_;
    RangePieces pieces_;
    LineSource& lines_;
    AddressState& state_;
    PassImages images_;                    // the images of the pass under way
    LeftToRead left_;                      // what is still to read
    bool whole_file_left_;                 // a block with data waits for a whole-file pass
    bool whole_file_pass_ = false;         // this pass reads the whole file
    bool stalled_ = false;                 // the last pass took no block while some wait
    std::size_t next_run_ = 0;             // first run whose block is not yet taken
    std::size_t span_cursor_ = 0;          // next run for next_span to look at
    std::size_t blocks_unfinished_ = 0;    // blocks taken whose last run is still to come
    std::uint32_t last_block_ = no_block;  // the block the last run fell in, if any
    BlockMark* last_mark_ = nullptr;       // its mark (table pages never move), or null
    PieceBounds last_piece_{0, 0};         // its piece, when it has a mark
};

}  // namespace tarvek::hexfile
