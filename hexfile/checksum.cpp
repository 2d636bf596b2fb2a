// The range checksums: one first pass over the whole file, then as many
// image passes as the blocks it could not sum need (see first_pass.h and
// image_passes.h).
#include "hexfile/checksum.h"

#include "hexfile/checksum_books.h"
#include "hexfile/file.h"
#include "hexfile/first_pass.h"
#include "hexfile/image_passes.h"
#include "hexfile/line_source.h"
#include "hexfile/range_pieces.h"
#include "hexfile/read_block_size.h"
#include "hexfile/record_walk.h"

namespace tarvek::hexfile {

RangeSums range_sums(const char* file_name, std::uint32_t first, std::uint32_t last,
                     std::size_t blocks_per_pass, std::size_t runs_kept) noexcept {
    RangeSums sums{0, 0, 0, 0};
    if (file_name == nullptr || file_name[0] == '\0') return sums;
    File file = File::for_reading(file_name);
    if (!file.is_open()) return sums;
    ++sums.passes;
    ++sums.whole_passes;
    const auto failed = [&sums] { return RangeSums{0, 0, sums.passes, sums.whole_passes}; };
    // One look at the size serves the buffer and the bookkeeping.
    const std::int64_t file_size = file.opened_size();
    LineSource lines(file, system_line_ends(), LineSource::no_limit, block_size_for(file_size));
    if (lines.out_of_memory()) return failed();
    const RangePieces pieces(first, last);
    AddressState state;
    FirstPass first_pass(pieces, runs_kept, lines, state, file_size);
    // A read error makes every piece's reading fail: nothing counts.
    if (!first_pass.read()) return failed();
    // Without the bookkeeping of every block with data no sum is known.
    if (first_pass.out_of_memory()) return failed();
    LeftToRead left;
    if (!first_pass.finish(sums, left)) return sums;
    ImagePasses images(first_pass.books(), pieces, blocks_per_pass, left, lines, state);
    do {
        if (images.stalled()) return failed();
        ++sums.passes;
        if (images.plan_pass()) {
            Run span{};
            while (images.next_span(span)) {
                if (!file.seek(span.start)) return failed();
                lines.restart(span.length, span.start);
                state = AddressState{span.upper_linear_base, span.segment_base, false};
                if (!images.read()) return failed();
            }
        } else {
            ++sums.whole_passes;
            if (!file.seek(0)) return failed();
            lines.restart(LineSource::no_limit);
            state = AddressState{};
            if (!images.read()) return failed();
        }
    } while (images.finish_pass(sums));
    return sums;
}

}  // namespace tarvek::hexfile
