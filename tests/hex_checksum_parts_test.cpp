// The pure parts of the range checksums on their own: the stretches a block's
// stores reached and the mark its table entry holds. The checksums as a whole
// are held against the per-piece definition in hex_checksum_test and
// hex_checksum_batch_test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hexfile/block_mark.h"
#include "hexfile/stretches.h"

namespace {

using tarvek::hexfile::BlockMark;
using tarvek::hexfile::Stretches;
using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// For an open highest stretch, its `last` is where the block's stores go on,
// less one, as the caller keeps it.
Stretches stretches_of(const Spans& spans) {
    Stretches stretches{};
    for (const auto& [first, last] : spans) {
        stretches.first[stretches.count] = static_cast<std::uint16_t>(first);
        stretches.last[stretches.count] = static_cast<std::uint16_t>(last);
        ++stretches.count;
    }
    return stretches;
}

Spans spans_of(const Stretches& stretches) {
    Spans spans;
    for (std::uint32_t n = 0; n < stretches.count; ++n) spans.emplace_back(stretches.first[n], stretches.last[n]);
    return spans;
}

struct ChangeCase {
    std::string name;
    Spans before;
    std::uint32_t low, high;
    Spans after;
};

const Spans full = {{0x000, 0x00F}, {0x100, 0x10F}, {0x200, 0x20F}, {0x300, 0x30F}};

TEST(HexChecksumStretches, AddBelowOpenJoinsTouchingNeighboursOrTakesTheGapWhenFull) {
    const ChangeCase cases[] = {
        {"own stretch below", {{0x100, 0x1FF}}, 0x10, 0x1F, {{0x10, 0x1F}, {0x100, 0x1FF}}},
        {"at offset 0", {{0x100, 0x1FF}}, 0x0, 0x0, {{0x0, 0x0}, {0x100, 0x1FF}}},
        {"touches the open one", {{0x100, 0x1FF}}, 0xF0, 0xFF, {{0xF0, 0x1FF}}},
        {"touches the one below", {{0x10, 0x1F}, {0x100, 0x1FF}}, 0x20, 0x2F, {{0x10, 0x2F}, {0x100, 0x1FF}}},
        {"touches both: one", {{0x10, 0x1F}, {0x30, 0x1FF}}, 0x20, 0x2F, {{0x10, 0x1FF}}},
        {"between two", {{0x10, 0x1F}, {0x100, 0x1FF}}, 0x40, 0x4F, {{0x10, 0x1F}, {0x40, 0x4F}, {0x100, 0x1FF}}},
        {"no room: into the one above", {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x100, 0x1FF}}, 0x70, 0x7F,
         {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x1FF}}},
        {"no room, touching below: joined", {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x100, 0x1FF}}, 0x60, 0x6F,
         {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x6F}, {0x100, 0x1FF}}},
        {"no room, below all: into the lowest", {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x100, 0x1FF}}, 0x0,
         0x7, {{0x0, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x100, 0x1FF}}},
    };
    for (const ChangeCase& c : cases) {
        Stretches stretches = stretches_of(c.before);
        stretches.add_below_open(c.low, c.high);
        EXPECT_EQ(spans_of(stretches), c.after) << c.name;
    }
}

TEST(HexChecksumStretches, CoverJoinsWhatItMeetsOrTouchesAndTakesTheNearestGapWhenFull) {
    const ChangeCase cases[] = {
        {"within one: unchanged", {{0x100, 0x10F}}, 0x102, 0x104, {{0x100, 0x10F}}},
        {"apart: a stretch of its own", {{0x10, 0x1F}, {0x40, 0x4F}}, 0x28, 0x2F,
         {{0x10, 0x1F}, {0x28, 0x2F}, {0x40, 0x4F}}},
        {"below all", {{0x40, 0x4F}}, 0x0, 0x3, {{0x0, 0x3}, {0x40, 0x4F}}},
        {"past all", {{0x40, 0x4F}}, 0xFFF0, 0xFFFF, {{0x40, 0x4F}, {0xFFF0, 0xFFFF}}},
        {"touching both sides", {{0x10, 0x1F}, {0x40, 0x4F}}, 0x20, 0x3F, {{0x10, 0x4F}}},
        {"over three", {{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x7F}}, 0x18, 0x58,
         {{0x10, 0x5F}, {0x70, 0x7F}}},
        {"no room: nearer the one below", full, 0x120, 0x12F,
         {{0x000, 0x00F}, {0x100, 0x12F}, {0x200, 0x20F}, {0x300, 0x30F}}},
        {"no room: nearer the one above", full, 0x1F0, 0x1F7,
         {{0x000, 0x00F}, {0x100, 0x10F}, {0x1F0, 0x20F}, {0x300, 0x30F}}},
        {"no room: as near both, the one below", full, 0x180, 0x18F,
         {{0x000, 0x00F}, {0x100, 0x18F}, {0x200, 0x20F}, {0x300, 0x30F}}},
        {"no room: past all", full, 0x400, 0x40F,
         {{0x000, 0x00F}, {0x100, 0x10F}, {0x200, 0x20F}, {0x300, 0x40F}}},
        {"no room: below all", {{0x100, 0x10F}, {0x200, 0x20F}, {0x300, 0x30F}, {0x400, 0x40F}}, 0x0, 0xF,
         {{0x000, 0x10F}, {0x200, 0x20F}, {0x300, 0x30F}, {0x400, 0x40F}}},
    };
    for (const ChangeCase& c : cases) {
        Stretches stretches = stretches_of(c.before);
        stretches.cover(c.low, c.high);
        EXPECT_EQ(spans_of(stretches), c.after) << c.name;
    }
}

TEST(HexChecksumStretches, OpenPastGapClosesTheOpenOneUnlessFull) {
    Stretches stretches{};
    stretches.open_at(0x10);
    stretches.open_past_gap(0x1F, 0x30);
    stretches.open_past_gap(0x3F, 0x50);
    stretches.open_past_gap(0x5F, 0x70);
    stretches.close_open(0x7F);
    EXPECT_EQ(spans_of(stretches), (Spans{{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x7F}}));
    // No room: the gap goes into the open stretch, which goes on.
    stretches.open_past_gap(0x7F, 0x90);
    stretches.close_open(0x9F);
    EXPECT_EQ(spans_of(stretches), (Spans{{0x10, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x9F}}));
    EXPECT_EQ(stretches.bytes(), 16u * 3 + 0x30);
}

TEST(HexChecksumStretches, MeetsBelowOpenAndWithin) {
    struct Case {
        std::uint32_t low, high;
        bool meets, within;
    };
    // The open stretch from 0x100 on, closed for `within` at 0x1FF.
    const Stretches stretches = stretches_of({{0x10, 0x1F}, {0x100, 0x1FF}});
    const Case cases[] = {
        {0x00, 0x0F, false, false}, {0x00, 0x10, true, false}, {0x10, 0x1F, true, true},
        {0x1F, 0x2F, true, false},  {0x20, 0x2F, false, false}, {0xF0, 0xFF, false, false},
        {0xF0, 0x100, true, false}, {0x120, 0x12F, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stretches.meets_below_open(c.low, c.high), c.meets) << std::hex << c.low << ".." << c.high;
        EXPECT_EQ(stretches.within(c.low, c.high), c.within) << std::hex << c.low << ".." << c.high;
    }
}

TEST(HexChecksumStretches, WidenToLinesJoinsWhatThenMeetsOrTouches) {
    const ChangeCase cases[] = {
        {"inside one line", {{0x13, 0x15}}, 0, 0, {{0x10, 0x1F}}},
        {"meeting once widened", {{0x13, 0x15}, {0x1E, 0x22}}, 0, 0, {{0x10, 0x2F}}},
        {"touching once widened", {{0x10, 0x11}, {0x25, 0x25}}, 0, 0, {{0x10, 0x2F}}},
        {"a line apart", {{0x10, 0x11}, {0x35, 0x35}}, 0, 0, {{0x10, 0x1F}, {0x30, 0x3F}}},
        {"three into one, one apart", {{0x01, 0x02}, {0x05, 0x06}, {0x1A, 0x1B}, {0x40, 0x40}}, 0, 0,
         {{0x00, 0x1F}, {0x40, 0x4F}}},
        {"at the block's end", {{0xFFF5, 0xFFFF}}, 0, 0, {{0xFFF0, 0xFFFF}}},
    };
    for (const ChangeCase& c : cases) {
        Stretches stretches = stretches_of(c.before);
        stretches.widen_to_lines(16);
        EXPECT_EQ(spans_of(stretches), c.after) << c.name;
    }
}

TEST(HexChecksumBlockMark, EveryKindKeepsItsIndexUpToTheLastBlock) {
    using Kind = BlockMark::Kind;
    struct Case {
        const char* name;
        BlockMark (*make)(std::size_t);
        Kind kind;
        bool takes_stores;
    };
    const Case with_index[] = {
        {"slot", BlockMark::slot, Kind::slot, true},
        {"recorded", BlockMark::recorded, Kind::recorded, false},
        {"taking_back", BlockMark::taking_back, Kind::taking_back, false},
        {"waiting", BlockMark::waiting, Kind::waiting, true},
    };
    for (const Case& c : with_index) {
        for (const std::size_t index : {std::size_t{0}, std::size_t{1}, std::size_t{0x7FFF}, BlockMark::indices - 1}) {
            const BlockMark mark = c.make(index);
            EXPECT_EQ(mark.kind(), c.kind) << c.name << " " << index;
            EXPECT_EQ(mark.index(), index) << c.name << " " << index;
            EXPECT_EQ(mark.takes_stores(), c.takes_stores) << c.name << " " << index;
            EXPECT_EQ(mark.is_slot(), c.kind == Kind::slot) << c.name << " " << index;
            EXPECT_EQ(mark.is_waiting(), c.kind == Kind::waiting) << c.name << " " << index;
        }
    }

    struct Plain {
        const char* name;
        BlockMark mark;
        Kind kind;
        bool takes_stores;
    };
    const Plain plain[] = {
        {"outside_range", BlockMark::outside_range(), Kind::outside_range, false},
        {"no_data_yet", BlockMark::no_data_yet(), Kind::no_data_yet, true},
        {"deferred", BlockMark::deferred(), Kind::deferred, false},
    };
    for (const Plain& c : plain) {
        EXPECT_EQ(c.mark.kind(), c.kind) << c.name;
        EXPECT_EQ(c.mark.takes_stores(), c.takes_stores) << c.name;
        EXPECT_FALSE(c.mark.is_slot()) << c.name;
        EXPECT_TRUE(c.mark.is(c.kind)) << c.name;
    }
    EXPECT_NE(BlockMark::recorded(BlockMark::indices - 1), BlockMark::taking_back(0));
    EXPECT_NE(BlockMark::taking_back(BlockMark::indices - 1), BlockMark::waiting(0));
    EXPECT_EQ(BlockMark::recorded(7), BlockMark::recorded(7));
}

}  // namespace
