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

#include "platform/heap.h"
#include "image/image.h"

namespace tarvek::image {

class ImageBuilder {
public:
    // Largest write: the whole address space.
    static constexpr std::uint64_t largest_write = std::uint64_t{1} << 32;

    // Room for the bytes of writes to come, and for as many runs (writes that
    // do not continue the one before), as a hint; false without memory.
    bool reserve(std::size_t bytes, std::size_t runs = 0) noexcept;

    // Room at the end of the store for a write of up to `count` bytes, for
    // the caller to fill; null without memory (the builder has then
    // failed). It holds until the next call, which must be commit.
    // Inline, as a reader calls it for every record.
    std::uint8_t* room(std::size_t count) noexcept {
        std::uint8_t* const slots = failed_ || count == 0 || count > largest_write ? nullptr : bytes_.append(count);
        if (slots == nullptr) return room_slow(count);
        room_ = count;
        return slots;
    }
    // The first `stored` bytes of that room (no more than it had) are the
    // values at address, address + 1, ..., wrapping through 0xFFFFFFFF to 0
    // as a reader's addresses do, over any earlier values there.
    void commit(std::uint32_t address, std::size_t stored) noexcept {
        if (stored > room_) stored = room_;
        bytes_.cut_back(bytes_.size() - room_ + stored);
        room_ = 0;
        if (failed_ || stored == 0) return;
        const std::size_t offset = bytes_.size() - stored;
        if (address + std::uint64_t{stored} > largest_write) return commit_wrapping(address, stored, offset);
        add_run(address, stored, offset);
    }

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
    std::uint8_t* room_slow(std::size_t count) noexcept;
    void commit_wrapping(std::uint32_t address, std::size_t stored, std::size_t offset) noexcept;
    bool normalize(Image& image) noexcept;

    void add_run(std::uint32_t first, std::uint64_t length, std::size_t offset) noexcept {
        const auto last_address = static_cast<std::uint32_t>(first + (length - 1));
        if (!runs_.empty()) {
            Segment& last = runs_[runs_.size() - 1];
            // Continuing the last write: its run grows. That holds out of
            // order too: the new bytes come after every run the last one is
            // over.
            if (first == last.end() && last.offset + last.length() == offset) {
                last.last = last_address;
                return;
            }
            if (first < last.end()) in_order_ = false;
        }
        if (!runs_.push_back({first, last_address, offset})) failed_ = true;
    }

    heap::Vector<Segment> runs_;        // in write order; in address order too while in_order_
    heap::Vector<std::uint8_t> bytes_;  // every byte written, in write order
    std::size_t room_ = 0;              // the bytes at the end of bytes_ that room() handed out
    bool in_order_ = true;              // each run began at or above the end of the one before
    bool failed_ = false;
};

}  // namespace tarvek::image
