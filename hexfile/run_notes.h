// The first pass of a range checksum notes where each block's lines lie, as
// runs of the file (see Run), so that a later pass for the block reads only
// those. Records come block after block: the run of the block that records
// last stored in stays open, so that while records store in one block their
// lines cost its run nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hexfile/checksum_books.h"
#include "hexfile/line_source.h"
#include "hexfile/record_walk.h"

namespace tarvek::hexfile {

// Its calls are inlined into the first pass's way of a record (see
// first_pass.cpp).
class RunNotes {
public:
    // Offsets are those of the line source's pieces; the bases in force come
    // from `state`. At most `run_limit` runs, reserved at once up to
    // `records_bound` (see reserve_after). The runs and running sums are
    // the caller's books, handed to each call: held here by reference, each
    // way of a record paid a load more to reach them.
    RunNotes(std::size_t run_limit, const LineSource& lines, const AddressState& state,
             std::uint64_t records_bound) noexcept
        : run_limit_(run_limit), lines_(lines), state_(state), records_bound_(records_bound) {}

    // Where the piece being read starts in the file.
    std::uint64_t piece_start() const noexcept { return lines_.piece_start(); }

    // The block's latest run when records came back to it (see came_back).
    std::int32_t run_before_visit() const noexcept { return run_before_visit_; }

    // Records came back to the block of `running`, the running sum at
    // `place`: the line lies in its latest run when that ends close before
    // it, else in a run of its own. The block's run stays open.
    [[gnu::always_inline]] void came_back(ChecksumBooks& books, RunningSum& running, std::size_t place) noexcept {
        run_before_visit_ = running.last_run;
        if (!running.unrecorded && running.last_run >= 0) {
            const Run& run = books.runs[static_cast<std::size_t>(running.last_run)];
            // Unsigned: a line that begins before the run's end (none
            // should) starts a run of its own.
            if (lines_.piece_start() - (std::uint64_t{run.start} + run.length) <= run_merge_gap) extend(books, running);
            else start(books, running);
        }
        open_ = static_cast<std::int32_t>(place);
    }

    // The block of `running`, the running sum at `place`, stores for the
    // first time: a run of its own starts at the line, and stays open.
    [[gnu::always_inline]] void first_of(ChecksumBooks& books, RunningSum& running, std::size_t place) noexcept {
        start(books, running);
        open_ = static_cast<std::int32_t>(place);
    }

    // The open run ends with the line being read, as records leave its
    // block. It may so take in a line that stores elsewhere, or nowhere,
    // which an image pass reads to no effect.
    [[gnu::always_inline]] void leave_open_run(ChecksumBooks& books) noexcept {
        if (open_ < 0) return;
        extend(books, books.running[static_cast<std::size_t>(open_)]);
        open_ = -1;
    }

private:
    // Starts a run of the block at the piece being read, the bases in force
    // noted with it; a block whose run finds no room is marked to be read
    // with the whole file.
    [[gnu::always_inline]] void start(ChecksumBooks& books, RunningSum& running) noexcept {
        if (running.unrecorded) return;
        const std::uint64_t start = lines_.piece_start();
        const std::uint64_t end = lines_.piece_end();
        if (books.runs.size() == reserve_after) {
            // A failure here only leaves the growth to append.
            (void)books.runs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records_bound_, run_limit_)));
        }
        Run* const run = end > 0xFFFFFFFFu || books.runs.size() >= run_limit_ ? nullptr : books.runs.append();
        if (run == nullptr) {
            running.unrecorded = true;
            return;
        }
        // Field by field, in place: a Run made whole on the stack first was
        // written there in halves and copied in words, a stall in 32-bit code
        // (filled in place, the rewritten file of checksum_bench, time-sparse,
        // took 11 % less time in the 32-bit DLL).
        run->start = static_cast<std::uint32_t>(start);
        run->length = static_cast<std::uint32_t>(end - start);
        run->block = running.block;
        run->upper_linear_base = state_.upper_linear_base;
        run->segment_base = state_.segment_base;
        run->last_of_block = false;
        running.last_run = static_cast<std::int32_t>(books.runs.size() - 1);
    }

    // Ends the block's latest run with the piece being read.
    [[gnu::always_inline]] void extend(ChecksumBooks& books, RunningSum& running) noexcept {
        if (running.unrecorded || running.last_run < 0) return;
        const std::uint64_t end = lines_.piece_end();
        if (end > 0xFFFFFFFFu) {
            running.unrecorded = true;
            return;
        }
        Run& run = books.runs[static_cast<std::size_t>(running.last_run)];
        run.length = static_cast<std::uint32_t>(end) - run.start;
    }

    std::size_t run_limit_;            // runs the first pass may note
    const LineSource& lines_;
    const AddressState& state_;
    std::uint64_t records_bound_;      // most records the file's size allows
    std::int32_t open_ = -1;           // the running sum of the block records last stored in, if any
    std::int32_t run_before_visit_ = -1;
};

}  // namespace tarvek::hexfile
