// Makes a 64-bit Windows process put what it allocates next above 4 GiB, so
// that a pointer the library kept in 32 bits would be cut and show.
#pragma once

#if defined(_WIN64)
#include <vector>

namespace tarvek::test {

// What was taken to push allocations up; the destructor gives it back.
class HighMemory {
public:
    HighMemory();
    ~HighMemory();
    HighMemory(const HighMemory&) = delete;
    HighMemory& operator=(const HighMemory&) = delete;

    // Whether malloc now answers above 4 GiB.
    bool heap_is_high() const { return heap_is_high_; }

private:
    std::vector<void*> reserved_;   // every free range of the low 4 GiB
    std::vector<void*> low_blocks_; // heap blocks that filled the heap's low room
    bool heap_is_high_ = false;
};

}  // namespace tarvek::test
#endif
