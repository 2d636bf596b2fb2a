// Edits of an image and the checks over a range of one: each edit held
// against the same edit of an address map, and each check algorithm
// against its catalogue entry's check value, the check of "123456789".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "image/crc.h"
#include "image/image.h"
#include "image/image_builder.h"
#include "image/image_edit.h"

namespace {

using namespace tarvek::image;

using Bytes = std::vector<std::uint8_t>;
using AddressMap = std::map<std::uint32_t, std::uint8_t>;

struct Write {
    std::uint32_t address;
    Bytes bytes;
};

Image image_of(const std::vector<Write>& writes, StartAddress start = StartAddress::linear(0x1234)) {
    ImageBuilder builder;
    for (const Write& write : writes) EXPECT_TRUE(builder.write(write.address, write.bytes.data(), write.bytes.size()));
    Image image;
    EXPECT_TRUE(builder.finish(image, start));
    return image;
}

AddressMap map_of(const Image& image) {
    AddressMap map;
    for (const Segment& segment : image)
        for (std::uint64_t index = 0; index < segment.length(); ++index)
            map[static_cast<std::uint32_t>(segment.first + index)] = image.bytes(segment)[index];
    return map;
}

void expect_well_formed(const Image& image) {
    for (std::size_t index = 1; index < image.segment_count(); ++index)
        EXPECT_GT(image.segment(index).first, image.segment(index - 1).end()) << index;
}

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
    const Image image = image_of({{0x100, {'1', '2', '3'}}, {0x106, {'7', '8', '9'}}, {0x200, {0}}});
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
    const Image top = image_of({{0xFFFFFFFC, {1, 2, 3, 4}}});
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

}  // namespace
