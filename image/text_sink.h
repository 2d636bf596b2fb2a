// Where the model's writers put their text (Intel HEX, S-records): a sink
// that takes it a block at a time, and the block they format it into.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/heap.h"

namespace tarvek::image {

// Where the text goes, a block at a time.
class TextSink {
public:
    // False when the text could not be taken; saving stops there.
    virtual bool write(const char* text, std::size_t length) noexcept = 0;

protected:
    ~TextSink() = default;
};

// Text formatted into one block and handed to the sink a block at a time;
// after a failed write nothing more is handed on.
class TextBlock {
public:
    TextBlock(TextSink& sink, heap::Array<char> block) noexcept : sink_(sink), block_(std::move(block)) {}

    std::size_t size() const noexcept { return block_.size(); }
    // Room for `characters` (at most size()) at the end of the block.
    char* reserve(std::size_t characters) noexcept {
        if (used_ + characters > block_.size()) flush();
        return block_.get() + used_;
    }
    void commit(std::size_t length) noexcept { used_ += length; }
    // Whether the sink took every block so far.
    bool ok() const noexcept { return ok_; }
    bool flush() noexcept {
        if (ok_ && used_ > 0) ok_ = sink_.write(block_.get(), used_);
        used_ = 0;
        return ok_;
    }

private:
    TextSink& sink_;
    heap::Array<char> block_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace tarvek::image
