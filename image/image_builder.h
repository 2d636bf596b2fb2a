// Making an image from writes of bytes at addresses, later over earlier,
// as a reader of records lays one record after another.
//
// Cost: every write is appended to one store of bytes. While each write
// begins at or above where the one before ended (files in address order,
// nearly all of them), a write that continues the last one lengthens it
// and any other starts a new segment: the image is ready as written, and
// finish() moves it out without a copy. From the first write that goes
// back below that point, writes are kept as runs in the order they came,
// and finish() sorts the runs by address, joins the ones that overlap or
// touch into segments and lays each segment's runs over one another in
// write order: O(R log R) for R runs (writes that continue the one before
// count as one) and one copy of every byte written. So a file costs linear
// time in its lines and its segments, in whatever order its records come,
// with the sort's logarithm only for files out of order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/heap.h"
#include "image/image.h"

namespace tarvek::image {

class ImageBuilder {
public:
    // Largest write: the whole address space.
    static constexpr std::uint64_t largest_write = std::uint64_t{1} << 32;

    // Room for the bytes of writes to come, as a hint; false without memory.
    bool reserve(std::size_t bytes) noexcept;

    // Room at the end of the store for a write of up to `count` bytes, for
    // the caller to fill; null without memory (the builder has then
    // failed). It holds until the next call, which must be commit.
    std::uint8_t* room(std::size_t count) noexcept;
    // The first `stored` bytes of that room (no more than it had) are the
    // values at address, address + 1, ..., wrapping through 0xFFFFFFFF to 0
    // as a reader's addresses do, over any earlier values there.
    void commit(std::uint32_t address, std::size_t stored) noexcept;

    // room, a copy and commit; false when it fails or count is beyond
    // largest_write.
    bool write(std::uint32_t address, const std::uint8_t* bytes, std::uint64_t count) noexcept;
    // Every segment of the image (its start address is not taken).
    bool write(const Image& image) noexcept;

    // Whether memory ran out on the way; finish then fails too.
    bool failed() const noexcept { return failed_; }

    // The image of all writes so far, with the start address given; the
    // builder is left empty. False when memory ran out (now or before).
    bool finish(Image& image, const StartAddress& start = {}) noexcept;

private:
    void add_run(std::uint32_t first, std::uint64_t length, std::size_t offset) noexcept;
    bool normalize(Image& image) noexcept;

    heap::Vector<Segment> runs_;        // in write order; in address order too while in_order_
    heap::Vector<std::uint8_t> bytes_;  // every byte written, in write order
    std::size_t room_ = 0;              // the bytes at the end of bytes_ that room() handed out
    bool in_order_ = true;              // each run began at or above the end of the one before
    bool failed_ = false;
};

}  // namespace tarvek::image
