#include "hexfile/blocks_left.h"

namespace tarvek::hexfile {

bool hand_on_blocks_left(ChecksumBooks& books, RangePieces pieces, RangeSums& sums, LeftToRead& left) noexcept {
    using Kind = BlockMark::Kind;
    // A take-back reads the block's runs: without all of them, an image
    // pass over the whole file reads the block instead.
    for (const TakeBack& back : books.take_backs) {
        RunningSum& running = books.running[back.place];
        if (running.unrecorded && !running.needs_image) mark_needs_image(running);
    }
    for (std::size_t place = 0; place < books.running.size(); ++place) {
        RunningSum& running = books.running[place];
        BlockMark& mark = *books.marks.find(running.block);
        if (mark != BlockMark::slot(place)) continue;
        if (!running.needs_image) {
            PieceBounds bounds{0, 0};
            (void)pieces.piece_in(running.block, bounds);  // it has one: it took stores
            add_complements(bounds, running.lanes, sums);
            mark = BlockMark::outside_range();
        } else if (running.unrecorded) {
            mark = BlockMark::waiting(place);
            ++left.waiting_blocks;
            left.any_deferred = true;
            left.stretches_wait = true;
            running.stretches.widen_to_lines(image_line);
            left.whole_file_bytes += running.stretches.bytes();
        } else {
            mark = BlockMark::recorded(place);
            books.runs[static_cast<std::size_t>(running.last_run)].last_of_block = true;
            ++left.recorded_blocks;
            running.stretches.widen_to_lines(image_line);
            left.recorded_bytes += running.stretches.bytes();
        }
    }
    for (std::size_t index = 0; index < books.take_backs.size(); ++index) {
        const TakeBack& back = books.take_backs[index];
        // A block that needs an image has its image pass resolve it all.
        if (books.running[back.place].needs_image) continue;
        *books.marks.find(back.block) = BlockMark::taking_back(index);
        books.runs[static_cast<std::size_t>(back.last_run)].last_of_block = true;
        ++left.recorded_blocks;
        left.recorded_bytes += back.high - back.low + 1u;
    }
    if (!left.any_deferred && left.recorded_blocks == 0) return false;
    // Blocks without a mark read as outside_range from here on.
    books.marks.for_each([](BlockMark& each) {
        if (each.is(Kind::deferred)) each = BlockMark::no_data_yet();
        else if (each.is(Kind::no_data_yet)) each = BlockMark::outside_range();  // the file stores nothing there
    });
    return true;
}

}  // namespace tarvek::hexfile
