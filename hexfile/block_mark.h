// What the checksums' block table says of one 64 KiB block: a kind and, for
// some kinds, an index. This is the one place that packs the two into the
// table's 32-bit word; everyone else asks by kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvek::hexfile {

class BlockMark {
public:
    enum class Kind : std::uint8_t {
        slot,           // the block's slot: its running sum in the first pass, its image in a later one
        outside_range,  // nothing left to read for: summed, or no data in the first pass
        no_data_yet,    // no data this pass; after the first one, a block with data but no sum (whole image)
        deferred,       // data left for a later pass
        recorded,       // left for a pass over its runs; the index is its first-pass sum's place
        taking_back,    // summed but for bytes written over long after; the index is its take-back's
        waiting,        // left for a pass over the whole file; the index is its first-pass sum's place
    };

    // Places and take-backs are counted per block of the 4 GiB space, so
    // an index lies below this (a slot's, too).
    static constexpr std::size_t indices = 0x10000;

    static constexpr BlockMark slot(std::size_t index) noexcept { return BlockMark(static_cast<std::int32_t>(index)); }
    static constexpr BlockMark outside_range() noexcept { return BlockMark(outside_range_word); }
    static constexpr BlockMark no_data_yet() noexcept { return BlockMark(no_data_yet_word); }
    static constexpr BlockMark deferred() noexcept { return BlockMark(deferred_word); }
    static constexpr BlockMark recorded(std::size_t place) noexcept { return below(recorded_word, place); }
    static constexpr BlockMark taking_back(std::size_t index) noexcept { return below(taking_back_word, index); }
    static constexpr BlockMark waiting(std::size_t place) noexcept { return below(waiting_word, place); }

    constexpr Kind kind() const noexcept {
        if (word_ >= 0) return Kind::slot;
        if (word_ == outside_range_word) return Kind::outside_range;
        if (word_ == no_data_yet_word) return Kind::no_data_yet;
        if (word_ > recorded_word) return Kind::deferred;
        if (word_ > taking_back_word) return Kind::recorded;
        if (word_ > waiting_word) return Kind::taking_back;
        return Kind::waiting;
    }

    // One compare each (two for recorded and taking_back), for the record
    // paths: a kind given as a constant folds to its own test.
    constexpr bool is_slot() const noexcept { return word_ >= 0; }
    constexpr bool is_waiting() const noexcept { return word_ <= waiting_word; }
    constexpr bool is(Kind kind) const noexcept {
        switch (kind) {
            case Kind::slot: return is_slot();
            case Kind::outside_range: return word_ == outside_range_word;
            case Kind::no_data_yet: return word_ == no_data_yet_word;
            case Kind::deferred: return word_ < no_data_yet_word && word_ > recorded_word;
            case Kind::recorded: return word_ <= recorded_word && word_ > taking_back_word;
            case Kind::taking_back: return word_ <= taking_back_word && word_ > waiting_word;
            case Kind::waiting: return is_waiting();
        }
        return false;
    }

    // The slot of a slot mark.
    constexpr std::size_t slot_index() const noexcept { return static_cast<std::size_t>(word_); }

    // Whether a record's bytes are stored for the block: it has a slot, or
    // a slot may be had for it in this pass.
    constexpr bool takes_stores() const noexcept { return is_slot() || word_ == no_data_yet_word || is_waiting(); }

    // The slot, place or take-back of a slot, recorded, taking_back or
    // waiting mark.
    constexpr std::size_t index() const noexcept {
        if (word_ >= 0) return static_cast<std::size_t>(word_);
        if (word_ > taking_back_word) return static_cast<std::size_t>(recorded_word - word_);
        if (word_ > waiting_word) return static_cast<std::size_t>(taking_back_word - word_);
        return static_cast<std::size_t>(waiting_word - word_);
    }

    friend constexpr bool operator==(BlockMark a, BlockMark b) noexcept { return a.word_ == b.word_; }
    friend constexpr bool operator!=(BlockMark a, BlockMark b) noexcept { return a.word_ != b.word_; }

private:
    // Each kind with an index takes `indices` words below its base, the
    // next kind's base below them.
    static constexpr std::int32_t outside_range_word = -1;
    static constexpr std::int32_t no_data_yet_word = -2;
    static constexpr std::int32_t deferred_word = -3;
    static constexpr std::int32_t recorded_word = -5;
    static constexpr std::int32_t taking_back_word = recorded_word - static_cast<std::int32_t>(indices);
    static constexpr std::int32_t waiting_word = taking_back_word - static_cast<std::int32_t>(indices);

    static constexpr BlockMark below(std::int32_t base, std::size_t index) noexcept {
        return BlockMark(base - static_cast<std::int32_t>(index));
    }
    constexpr explicit BlockMark(std::int32_t word) noexcept : word_(word) {}

    std::int32_t word_;
};
static_assert(sizeof(BlockMark) == 4, "the block table counts 4 bytes an entry");

}  // namespace tarvek::hexfile
