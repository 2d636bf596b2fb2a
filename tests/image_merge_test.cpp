// Merging images: held against a merge of address maps, on random inputs
// whose segments overlap, touch and agree or disagree, and on the cases
// that the conflict report has to name exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_builder.h"
#include "image/image_merge.h"
#include "tests/support/images.h"

namespace {

using tarvek::image::Image;
using tarvek::image::merge_images;
using tarvek::image::MergeConflict;
using tarvek::image::MergeResult;
using tarvek::image::OverlapRule;
using tarvek::test::AddressMap;
using tarvek::test::built;
using tarvek::test::expect_well_formed;
using tarvek::test::map_of;
using tarvek::test::Write;

using Bytes = std::vector<std::uint8_t>;

struct Reference {
    AddressMap first_wins, last_wins;
    std::uint64_t conflicts = 0;  // addresses of an input that differ from the earliest input's
};

Reference reference_merge(const std::vector<AddressMap>& inputs) {
    Reference reference;
    for (const AddressMap& input : inputs)
        for (const auto& [address, value] : input) {
            reference.last_wins[address] = value;
            const auto [at, inserted] = reference.first_wins.emplace(address, value);
            if (!inserted && at->second != value) ++reference.conflicts;
        }
    return reference;
}

MergeResult merge(const std::vector<Image>& inputs, OverlapRule rule, Image& merged, MergeConflict& conflict) {
    std::vector<const Image*> pointers;
    for (const Image& input : inputs) pointers.push_back(&input);
    return merge_images(pointers.data(), pointers.size(), rule, merged, conflict);
}

TEST(ImageMerge, AgreesWithAMergeOfAddressMaps) {
    std::mt19937 random(25);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int count = 1 + static_cast<int>(random() % 5);
        // A small space, so that segments meet; some rounds near the top of
        // memory, and some where inputs agree wherever they overlap.
        const std::uint32_t base = round % 3 == 0 ? 0xFFFFFF00u : static_cast<std::uint32_t>(random() % 0x10000);
        const bool agreeing = round % 2 == 0;
        std::vector<Image> inputs;
        std::vector<AddressMap> maps;
        for (int input = 0; input < count; ++input) {
            std::vector<Write> writes;
            const int pieces = static_cast<int>(random() % 6);
            for (int piece = 0; piece < pieces; ++piece) {
                const std::uint32_t offset = static_cast<std::uint32_t>(random() % 0xC0);
                Bytes bytes(1 + random() % 0x40);
                for (std::size_t index = 0; index < bytes.size(); ++index)
                    bytes[index] = agreeing ? static_cast<std::uint8_t>(offset + index)
                                            : static_cast<std::uint8_t>(random() % 3);
                writes.push_back({base + offset, bytes});
            }
            inputs.push_back(built(writes));
            maps.push_back(map_of(inputs.back()));
        }
        const Reference reference = reference_merge(maps);
        for (const OverlapRule rule : {OverlapRule::first, OverlapRule::last, OverlapRule::error}) {
            SCOPED_TRACE(static_cast<int>(rule));
            Image merged;
            MergeConflict conflict;
            const MergeResult result = merge(inputs, rule, merged, conflict);
            if (rule == OverlapRule::error && reference.conflicts != 0) {
                ASSERT_EQ(result, MergeResult::conflict);
                EXPECT_TRUE(merged.empty());
                EXPECT_EQ(conflict.addresses, reference.conflicts);
                // The lowest address where an input differs from the earliest one.
                EXPECT_LT(conflict.earlier, conflict.later);
                EXPECT_EQ(maps[conflict.earlier].at(conflict.first), conflict.earlier_value);
                EXPECT_EQ(maps[conflict.later].at(conflict.first), conflict.later_value);
                EXPECT_NE(conflict.earlier_value, conflict.later_value);
                EXPECT_EQ(reference.first_wins.at(conflict.first), conflict.earlier_value);
                continue;
            }
            ASSERT_EQ(result, MergeResult::ok);
            EXPECT_EQ(map_of(merged), rule == OverlapRule::first ? reference.first_wins : reference.last_wins);
            expect_well_formed(merged);
            EXPECT_EQ(merged.start().kind, tarvek::image::StartKind::none);
        }
    }
}

TEST(ImageMerge, NamesTheFirstConflict) {
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        std::vector<std::vector<Write>> inputs;
        std::size_t earlier, later;
        std::uint32_t first, last;
        std::uint8_t earlier_value, later_value;
        std::uint64_t addresses;
    } cases[] = {
        {"a run of two, in the middle of both", {{{0x10, eight}}, {{0x14, {5, 6, 0xA7, 0xA8}}}}, 0, 1, 0x16, 0x17, 7,
         0xA7, 2},
        {"the run ends where the values agree again", {{{0x10, eight}}, {{0x10, {0, 0, 3, 0}}}}, 0, 1, 0x10, 0x11, 1, 0,
         3},
        {"the run ends where the earlier input ends", {{{0x10, {1, 2}}}, {{0x11, {9, 9, 9}}}}, 0, 1, 0x11, 0x11, 2, 9,
         1},
        {"an agreeing input between them", {{{0x10, eight}}, {{0x12, {3, 4}}}, {{0x13, {0xEE}}}}, 0, 2, 0x13, 0x13, 4,
         0xEE, 1},
        {"the earliest input that defines the address is named", {{{0x40, {1}}}, {{0x10, {1, 2}}}, {{0x11, {7}}}}, 1, 2,
         0x11, 0x11, 2, 7, 1},
        {"the lowest address wins over the earlier input", {{{0x10, eight}}, {{0x17, {0}}}, {{0x10, {9}}}}, 0, 2, 0x10,
         0x10, 1, 9, 2},
        {"each later input counts where it differs from the earliest", {{{0x10, {1}}}, {{0x10, {2}}}, {{0x10, {2}}}},
         0, 1, 0x10, 0x10, 1, 2, 2},
        {"at the top of memory", {{{0xFFFFFFFE, {1, 2}}}, {{0xFFFFFFFE, {1, 3}}}}, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF, 2, 3,
         1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<Image> inputs;
        for (const auto& writes : row.inputs) inputs.push_back(built(writes));
        Image merged;
        MergeConflict conflict;
        ASSERT_EQ(merge(inputs, OverlapRule::error, merged, conflict), MergeResult::conflict);
        EXPECT_EQ(conflict.earlier, row.earlier);
        EXPECT_EQ(conflict.later, row.later);
        EXPECT_EQ(conflict.first, row.first);
        EXPECT_EQ(conflict.last, row.last);
        EXPECT_EQ(conflict.earlier_value, row.earlier_value);
        EXPECT_EQ(conflict.later_value, row.later_value);
        EXPECT_EQ(conflict.addresses, row.addresses);
    }
}

TEST(ImageMerge, EdgesOfTheInputs) {
    Image merged;
    MergeConflict conflict;
    EXPECT_EQ(merge({}, OverlapRule::error, merged, conflict), MergeResult::ok);
    EXPECT_TRUE(merged.empty());
    std::vector<Image> empty_ones;
    empty_ones.push_back(Image());
    empty_ones.push_back(built({{0x100, {0xFF, 0xFF}}}));
    empty_ones.push_back(Image());
    ASSERT_EQ(merge(empty_ones, OverlapRule::error, merged, conflict), MergeResult::ok);
    EXPECT_EQ(map_of(merged), (AddressMap{{0x100, 0xFF}, {0x101, 0xFF}}));
    // Pieces that touch make one segment, in whatever order they come.
    std::vector<Image> pieces;
    pieces.push_back(built({{0x80000000, Bytes(0x10, 1)}}));
    pieces.push_back(built({{0x7FFFFFF0, Bytes(0x10, 2)}}));
    pieces.push_back(built({{0x80000010, Bytes(0x10, 3)}}));
    ASSERT_EQ(merge(pieces, OverlapRule::error, merged, conflict), MergeResult::ok);
    ASSERT_EQ(merged.segment_count(), 1u);
    EXPECT_EQ(merged.lowest(), 0x7FFFFFF0u);
    EXPECT_EQ(merged.highest(), 0x8000001Fu);
}

}  // namespace
