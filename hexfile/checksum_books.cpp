#include "hexfile/checksum_books.h"

#include <cstring>

#include "hexfile/fast_paths.h"
#include "hexfile/spare_bookkeeping.h"

namespace tarvek::hexfile {

namespace {

// Which of the blocks kept between calls (spare_bookkeeping.h) is which.
enum KeptBlock : std::size_t { kept_running, kept_runs, kept_take_backs, kept_slots, kept_image };
static_assert(kept_image + 1 == spare::kinds, "every kind of kept block has its use");

}  // namespace

ChecksumBooks::ChecksumBooks() noexcept : sse2(sse2_paths_enabled()) {
    // The last call's bookkeeping, its pages already the process's.
    const spare::Blocks blocks = spare::take();
    running.adopt(blocks[kept_running]);
    runs.adopt(blocks[kept_runs]);
    take_backs.adopt(blocks[kept_take_backs]);
    slots.adopt(blocks[kept_slots]);
    image = static_cast<std::uint8_t*>(blocks[kept_image].data);  // zero throughout
    image_size = blocks[kept_image].bytes;
}

ChecksumBooks::~ChecksumBooks() {
    // Image memory is kept zero throughout, as fresh memory is: a call
    // that ended within a pass zeroes what the pass took.
    if (image != nullptr) std::memset(image, 0, image_used);
    spare::Blocks blocks;
    blocks[kept_running] = running.surrender();
    blocks[kept_runs] = runs.surrender();
    blocks[kept_take_backs] = take_backs.surrender();
    blocks[kept_slots] = slots.surrender();
    blocks[kept_image] = heap::Block{image, image_size};
    spare::keep(blocks);
}

}  // namespace tarvek::hexfile
