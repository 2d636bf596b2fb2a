// Where two images differ: runs of addresses that both define with other
// values, or that only one of them defines. One walk over both segment
// lists at once, comparing the bytes both define a word at a time: time
// linear in the segments and the defined bytes.
#pragma once

#include <cstdint>

#include "platform/heap.h"
#include "image/image.h"

namespace tarvek::image {

enum class DifferenceKind : std::uint8_t { values, only_first, only_second };

// A run of addresses of one kind; runs of different kinds may touch, runs
// of one kind do not.
struct Difference {
    DifferenceKind kind;
    std::uint32_t first;
    std::uint64_t length;  // at least 1

    std::uint32_t last() const noexcept { return static_cast<std::uint32_t>(first + (length - 1)); }
};

// Every run, in rising order, into runs (emptied first); false without
// memory. The start addresses are not compared here.
bool find_differences(const Image& first, const Image& second, heap::Vector<Difference>& runs) noexcept;

}  // namespace tarvek::image
