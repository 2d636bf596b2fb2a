// Edits of an image and the checks over a range of one: each edit held
// against the same edit of an address map, and each check algorithm
// against its catalogue entry's check value, the check of "123456789";
// the writer's calls that write a run exactly.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "image/crc.h"
#include "image/image.h"
#include "image/image_builder.h"
#include "image/image_edit.h"
#include "image/writer_calls.h"
#include "tests/support/images.h"

namespace {

using namespace tarvek::image;
using tarvek::test::AddressMap;
using tarvek::test::built;
using tarvek::test::expect_well_formed;
using tarvek::test::map_of;
using tarvek::test::Write;

using Bytes = std::vector<std::uint8_t>;

// The start record the edits are given; each keeps or moves it.
const StartAddress sample_start = StartAddress::linear(0x1234);

// Segments that touch, a gap of one, one at the top of the address space.
const std::vector<Write> sample{
    {0x0010, {1, 2, 3, 4}}, {0x0014, {5, 6}}, {0x0017, {7}}, {0x0100, {8, 9, 10}}, {0xFFFFFFFE, {11, 12}}};

TEST(CrcCatalogue, CheckValuesOfEachAlgorithm) {
    const struct {
        const char* name;
        std::uint32_t check;
        unsigned width;
    } cases[] = {
        {"crc32", 0xCBF43926, 4},        {"crc32c", 0xE3069283, 4},       {"crc16-ccitt-false", 0x29B1, 2},
        {"crc16-xmodem", 0x31C3, 2},     {"crc16-modbus", 0x4B37, 2},     {"sum8", 0xDD, 1},
    };
    const char* const text = "123456789";
    for (const auto& entry : cases) {
        CrcAlgorithm algorithm{};
        ASSERT_TRUE(crc_from_name(entry.name, algorithm)) << entry.name;
        EXPECT_STREQ(crc_name(algorithm), entry.name);
        EXPECT_EQ(crc_width_bytes(algorithm), entry.width) << entry.name;
        EXPECT_EQ(crc_of_bytes(algorithm, reinterpret_cast<const std::uint8_t*>(text), 9), entry.check) << entry.name;
        // Piece by piece, in pieces that the eight-byte steps do not divide.
        Crc pieces(algorithm);
        pieces.update(reinterpret_cast<const std::uint8_t*>(text), 3);
        pieces.update(reinterpret_cast<const std::uint8_t*>(text) + 3, 6);
        EXPECT_EQ(pieces.value(), entry.check) << entry.name;
    }
    CrcAlgorithm unknown{};
    EXPECT_FALSE(crc_from_name("crc64", unknown));
    EXPECT_FALSE(crc_from_name(nullptr, unknown));
}

TEST(CrcCatalogue, LongInputsAgreeWithTheBytewiseDefinition) {
    // zlib's crc32 of a million bytes of 'a' (as Python's zlib.crc32 gives
    // it), through the eight-byte steps and through the fill of a gap.
    Bytes millions(1000000, 'a');
    EXPECT_EQ(crc_of_bytes(CrcAlgorithm::crc32, millions.data(), millions.size()), 0xDC25BFBCu);
    Crc repeated(CrcAlgorithm::crc32);
    repeated.update_repeated('a', millions.size());
    EXPECT_EQ(repeated.value(), 0xDC25BFBCu);
}

TEST(CrcOfRange, GapsTakeTheFillAndOnlyTheRangeCounts) {
    const Image image = built({{0x100, {'1', '2', '3'}}, {0x106, {'7', '8', '9'}}, {0x200, {0}}}, sample_start);
    EXPECT_NE(crc_of_range(image, CrcAlgorithm::crc32, 0x100, 0x108, 0xFF), 0xCBF43926u);
    Bytes with_gap{'1', '2', '3', 0xFF, 0xFF, 0xFF, '7', '8', '9'};
    for (std::size_t index = 0; index < crc_algorithm_count; ++index) {
        const auto algorithm = static_cast<CrcAlgorithm>(index);
        EXPECT_EQ(crc_of_range(image, algorithm, 0x100, 0x108, 0xFF),
                  crc_of_bytes(algorithm, with_gap.data(), with_gap.size()))
            << crc_name(algorithm);
    }
    // A range wholly in a gap, and one at the top of the address space.
    Bytes fills(16, 0x00);
    EXPECT_EQ(crc_of_range(image, CrcAlgorithm::crc16_modbus, 0x300, 0x30F, 0x00),
              crc_of_bytes(CrcAlgorithm::crc16_modbus, fills.data(), fills.size()));
    const Image top = built({{0xFFFFFFFC, {1, 2, 3, 4}}}, sample_start);
    Bytes top_bytes{1, 2, 3, 4};
    EXPECT_EQ(crc_of_range(top, CrcAlgorithm::crc32c, 0xFFFFFFFC, 0xFFFFFFFF, 0),
              crc_of_bytes(CrcAlgorithm::crc32c, top_bytes.data(), 4));
}

TEST(CrcBytes, WidthAndByteOrder) {
    std::uint8_t out[4]{};
    EXPECT_EQ(crc_bytes(CrcAlgorithm::crc32, 0x11223344, true, out), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(crc_bytes(CrcAlgorithm::crc32, 0x11223344, false, out), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(crc_bytes(CrcAlgorithm::crc16_xmodem, 0x31C3, false, out), 2u);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x31, 0xC3}));
    EXPECT_EQ(crc_bytes(CrcAlgorithm::sum8, 0xDD, true, out), 1u);
    EXPECT_EQ(out[0], 0xDD);
}


// The reference edits, over address maps.
AddressMap cropped(const AddressMap& map, const std::vector<AddressRange>& ranges, bool keep_inside) {
    AddressMap result;
    for (const auto& [address, value] : map) {
        bool inside = false;
        for (const AddressRange& range : ranges) inside = inside || (address >= range.first && address <= range.last);
        if (inside == keep_inside) result[address] = value;
    }
    return result;
}

TEST(ImageEdit, CropAndExcludeKeepWhatTheRangesSay) {
    const Image input = built(sample, sample_start);
    const struct {
        const char* name;
        std::vector<AddressRange> ranges;
    } cases[] = {
        {"one range across a touch and a gap", {{0x12, 0x17}}},
        {"ranges out of order and overlapping", {{0x100, 0x101}, {0x11, 0x13}, {0x12, 0x15}}},
        {"ranges that touch", {{0x10, 0x13}, {0x14, 0x16}}},
        {"a range in a gap", {{0x18, 0xFF}}},
        {"the whole address space", {{0, 0xFFFFFFFF}}},
        {"the top address alone", {{0xFFFFFFFF, 0xFFFFFFFF}}},
        {"address 0 alone", {{0, 0}}},
    };
    for (const auto& entry : cases) {
        for (const bool keep_inside : {true, false}) {
            Image output;
            const EditResult result = keep_inside
                                          ? crop(input, entry.ranges.data(), entry.ranges.size(), output)
                                          : exclude(input, entry.ranges.data(), entry.ranges.size(), output);
            ASSERT_EQ(result, EditResult::ok) << entry.name;
            EXPECT_EQ(map_of(output), cropped(map_of(input), entry.ranges, keep_inside))
                << entry.name << (keep_inside ? " (crop)" : " (exclude)");
            EXPECT_EQ(output.start(), input.start()) << entry.name;
            expect_well_formed(output);
        }
    }
    Image output;
    const AddressRange backwards{0x20, 0x10};
    EXPECT_EQ(crop(input, &backwards, 1, output), EditResult::bad_range);
    EXPECT_EQ(exclude(input, &backwards, 1, output), EditResult::bad_range);
    EXPECT_EQ(crop(input, nullptr, 0, output), EditResult::bad_range);
}

TEST(ImageEdit, FillDefinesOnlyTheGapsOfItsRange) {
    const Image input = built(sample, sample_start);
    const AddressRange cases[] = {
        {0x00, 0x0F},              // below every segment
        {0x0E, 0x20},              // across segments, a touch and a gap of one
        {0x15, 0x15},              // one defined address: nothing to fill
        {0x16, 0x16},              // the gap of one
        {0xFFFFFFF0, 0xFFFFFFFF},  // up to the top, over the segment there
        {0x101, 0x102},            // inside a segment
    };
    for (const AddressRange& range : cases) {
        Image output;
        ASSERT_EQ(fill_gaps(input, range, 0xA5, output), EditResult::ok) << range.first;
        AddressMap expected = map_of(input);
        for (std::uint64_t address = range.first; address <= range.last; ++address)
            expected.emplace(static_cast<std::uint32_t>(address), 0xA5);
        EXPECT_EQ(map_of(output), expected) << range.first;
        EXPECT_EQ(output.start(), input.start());
        expect_well_formed(output);
    }
    // An empty image filled: a range of its own.
    Image output;
    ASSERT_EQ(fill_gaps(Image(), {0x8000, 0x800F}, 0xFF, output), EditResult::ok);
    ASSERT_EQ(output.segment_count(), 1u);
    EXPECT_EQ(output.segment(0).first, 0x8000u);
    EXPECT_EQ(output.segment(0).last, 0x800Fu);
    EXPECT_EQ(fill_gaps(input, {2, 1}, 0xFF, output), EditResult::bad_range);
}

TEST(ImageEdit, OffsetMovesEveryByteOrRefuses) {
    const Image input = built({{0x1000, {1, 2, 3}}, {0x2000, {4}}}, sample_start);
    const struct {
        std::int64_t delta;
        EditResult result;
    } cases[] = {
        {0x10, EditResult::ok},
        {-0x1000, EditResult::ok},                         // down to address 0
        {-0x1001, EditResult::outside_address_space},      // one below 0
        {0xFFFFFFFFll - 0x2000, EditResult::ok},           // the last byte at the top
        {0xFFFFFFFFll - 0x1FFF, EditResult::outside_address_space},
        {std::int64_t{1} << 40, EditResult::outside_address_space},
        {-(std::int64_t{1} << 40), EditResult::outside_address_space},
        {0, EditResult::ok},
    };
    for (const auto& entry : cases) {
        Image output = built({{0, {9}}}, sample_start);
        ASSERT_EQ(offset(input, entry.delta, output), entry.result) << entry.delta;
        if (entry.result != EditResult::ok) {
            EXPECT_EQ(map_of(output), (AddressMap{{0, 9}})) << "a refused edit leaves its output alone";
            continue;
        }
        AddressMap expected;
        for (const auto& [address, value] : map_of(input))
            expected[static_cast<std::uint32_t>(address + entry.delta)] = value;
        EXPECT_EQ(map_of(output), expected) << entry.delta;
        EXPECT_EQ(output.start(), input.start());
    }
    Image output;
    EXPECT_EQ(offset(Image(), -5, output), EditResult::ok);
    EXPECT_TRUE(output.empty());
}

TEST(ImageEdit, PatchWritesOverAndDefines) {
    const Image input = built(sample, sample_start);
    const struct {
        std::uint32_t address;
        Bytes bytes;
        EditResult result;
    } cases[] = {
        {0x11, {0xAA, 0xBB}, EditResult::ok},                  // inside a segment
        {0x15, {0xAA, 0xBB, 0xCC}, EditResult::ok},            // over the end, the gap and the next one
        {0x08, {0xAA, 0xBB}, EditResult::ok},                  // apart, below
        {0x0E, {0xAA, 0xBB}, EditResult::ok},                  // touching from below
        {0x18, {0xAA}, EditResult::ok},                        // touching from above
        {0xFFFFFFFF, {0xAA}, EditResult::ok},                  // the top address
        {0xFFFFFFFF, {0xAA, 0xBB}, EditResult::outside_address_space},
        {0x40, {}, EditResult::ok},                            // nothing
    };
    for (const auto& entry : cases) {
        Image output;
        ASSERT_EQ(patch(input, entry.address, entry.bytes.data(), entry.bytes.size(), output), entry.result)
            << entry.address;
        if (entry.result != EditResult::ok) continue;
        AddressMap expected = map_of(input);
        for (std::size_t index = 0; index < entry.bytes.size(); ++index)
            expected[static_cast<std::uint32_t>(entry.address + index)] = entry.bytes[index];
        EXPECT_EQ(map_of(output), expected) << entry.address;
        EXPECT_EQ(output.start(), input.start());
        expect_well_formed(output);
    }
}

TEST(ImageEdit, SplitBySizeListsTheBlocksThatHoldData) {
    const Image input = built(sample, sample_start);
    const struct {
        std::uint64_t size;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    } cases[] = {
        {0x10, {{0x10, 0x1F}, {0x100, 0x10F}, {0xFFFFFFF0, 0xFFFFFFFF}}},
        {0x08, {{0x10, 0x17}, {0x100, 0x107}, {0xFFFFFFF8, 0xFFFFFFFF}}},
        {0x04, {{0x10, 0x13}, {0x14, 0x17}, {0x100, 0x103}, {0xFFFFFFFC, 0xFFFFFFFF}}},
        {0x1000, {{0, 0xFFF}, {0xFFFFF000, 0xFFFFFFFF}}},
        {0x30, {{0, 0x2F}, {0xF0, 0x11F}, {0xFFFFFFF0, 0xFFFFFFFF}}},  // the last block cut by the top
        {std::uint64_t{1} << 32, {{0, 0xFFFFFFFF}}},
    };
    for (const auto& entry : cases) {
        tarvek::heap::Vector<AddressRange> blocks;
        ASSERT_EQ(blocks_holding_data(input, entry.size, blocks), EditResult::ok);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
        for (const AddressRange& block : blocks) listed.emplace_back(block.first, block.last);
        EXPECT_EQ(listed, entry.blocks) << entry.size;
        // The parts hold every byte once.
        AddressMap joined;
        for (const AddressRange& block : blocks) {
            Image part;
            ASSERT_EQ(split_part(input, block, part), EditResult::ok);
            EXPECT_FALSE(part.empty());
            for (const auto& [address, value] : map_of(part)) EXPECT_TRUE(joined.emplace(address, value).second);
        }
        EXPECT_EQ(joined, map_of(input)) << entry.size;
    }
    tarvek::heap::Vector<AddressRange> blocks;
    EXPECT_EQ(blocks_holding_data(input, 0, blocks), EditResult::bad_range);
}

// The writer's calls for a run: whole records with end on the last byte, a
// short rest with end one past it, 15 as 14 and 1, and at the top of the
// space the short part first.
TEST(WriterCalls, SplitAsTheWritersContractGivesIt) {
    using tarvek::image::plan_writer_calls;
    using tarvek::image::WriterCall;
    struct Case {
        const char* what;
        std::uint32_t start;
        std::uint32_t count;
        std::vector<std::array<std::uint32_t, 3>> calls;  // offset, start, end
    } cases[] = {
        {"whole records", 0x100, 32, {{0, 0x100, 0x11F}}},
        {"a short rest", 0x100, 20, {{0, 0x100, 0x10F}, {16, 0x110, 0x114}}},
        {"a rest of 15 as 14 and 1", 0x100, 15, {{0, 0x100, 0x10E}, {14, 0x10E, 0x10F}}},
        {"at the top, the short part first", 0xFFFFFFE1, 31,
         {{0, 0xFFFFFFE1, 0xFFFFFFEF}, {14, 0xFFFFFFEF, 0xFFFFFFF0}, {15, 0xFFFFFFF0, 0xFFFFFFFF}}},
        {"fewer than 16 at the top: none", 0xFFFFFFFB, 5, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<std::array<std::uint32_t, 3>> planned;
        for (const WriterCall& call : plan_writer_calls(row.start, row.count))
            planned.push_back({call.offset, call.start, call.end});
        EXPECT_EQ(planned, row.calls);
    }
}

}  // namespace
