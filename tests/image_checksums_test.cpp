// The range checksums worked out from an image, held against the library's
// readhexfilechecksum and readhexfilechecksum32 of the file the image was
// read from: a table of ranges over small images, generated clean files
// whose records cross 64 KiB blocks, overlap, come out of order, use both
// bases and wrap through 0xFFFFFFFF, over ranges that wrap too, and the
// corpus of real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/hex_reading.h"
#include "image/image.h"
#include "image/image_builder.h"
#include "image/range_checksums.h"
#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/hex_text.h"
#include "tests/support/images.h"
#include "tests/support/library.h"

namespace {

using tarvek::image::HexReading;
using tarvek::image::Image;
using tarvek::image::ImageBuilder;
using tarvek::image::range_checksums;
using tarvek::image::RangeChecksums;
using tarvek::image::ReadResult;
using tarvek::test::hex32;
using tarvek::test::hex_file;
using tarvek::test::library;
using tarvek::test::record;
using tarvek::test::Write;

using Bytes = std::vector<std::uint8_t>;

// The image a file holds, read cleanly.
Image read_clean(const std::string& path) {
    HexReading reading;
    EXPECT_EQ(tarvek::image::read_hex_file(path.c_str(), reading), ReadResult::ok);
    EXPECT_TRUE(reading.passed_over.empty()) << path;
    return std::move(reading.image);
}

// Both sums agree with the library's over first..last of the file at path.
void expect_library_sums(const Image& image, const std::string& path, std::uint32_t first, std::uint32_t last) {
    SCOPED_TRACE(hex32(first) + ".." + hex32(last));
    const RangeChecksums sums = range_checksums(image, first, last);
    EXPECT_EQ(hex32(sums.byte_sum), hex32(library().readhexfilechecksum(path.c_str(), first, last)));
    EXPECT_EQ(hex32(sums.word_sum), hex32(library().readhexfilechecksum32(path.c_str(), first, last)));
}

// ---- a table of ranges over small images

struct SumCase {
    const char* what;
    std::vector<Write> writes;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t byte_sum;
    std::uint32_t word_sum;
};

// A HEX file of the writes in order, each a data record at its address
// (at most 255 bytes, within one page), each page announced.
std::string file_of(const std::vector<Write>& writes) {
    std::string text;
    for (const Write& write : writes) {
        const Bytes page = {static_cast<std::uint8_t>(write.address >> 24),
                            static_cast<std::uint8_t>(write.address >> 16)};
        text += record(0x04, 0, page) + record(0x00, write.address & 0xFFFF, write.bytes);
    }
    return text + ":00000001FF\n";
}

const Write six_bytes{0, {1, 2, 3, 4, 5, 6}};
const std::vector<Write> across_blocks = {{0xFFFE, {0x11, 0x22}}, {0x10000, {0x33, 0x44}}};

const SumCase sum_cases[] = {
    {"four bytes", {six_bytes}, 0, 3, 0x0A, 0x01020304},
    {"the last word padded with 0xFF", {six_bytes}, 0, 5, 0x15, 0x06090303},
    {"undefined addresses of a piece with data count 0xFF", {six_bytes}, 0, 7, 0x213, 0x06090303},
    {"a piece without data counts nothing", {six_bytes}, 0x100, 0x1FF, 0, 0},
    {"a single address counts its byte, its word padded", {six_bytes}, 3, 3, 0x04, 0x04FFFFFF},
    {"each piece starts its own words", across_blocks, 0xFFFE, 0x10001, 0xAA, 0x4467FFFE},
    {"words from the piece's start, not from a multiple of 4", across_blocks, 0xFFFC, 0x10003, 0x4A6, 0x33441121},
    {"a last piece of a single address", across_blocks, 0, 0x10000, 0xFEFE68, 0x33FED122},
    {"one byte among undefined ones", {{0x10, {0xAB}}}, 0, 0x1F, 0x1F8C, 0xABFFFFF8},
    {"last below first in the same block counts nothing", {{0x20000, {1, 2, 3, 4, 5, 6}}}, 0x20005, 0x20000, 0, 0},
    {"last below first in another block wraps through 0xFFFFFFFF", {{0xFFFFFFFE, {0x01, 0x02}}, {0, {0x03, 0x04}}},
     0xFFFFFFFE, 3, 0x208, 0x0102FFFF + 0x0304FFFF},
};

TEST(RangeChecksums, AsTable) {
    for (const SumCase& test : sum_cases) {
        SCOPED_TRACE(test.what);
        const std::string path = hex_file("case.hex", file_of(test.writes));
        const Image image = read_clean(path);
        const RangeChecksums sums = range_checksums(image, test.first, test.last);
        EXPECT_EQ(hex32(sums.word_sum), hex32(test.word_sum));
        EXPECT_EQ(hex32(sums.byte_sum), hex32(test.byte_sum));
        expect_library_sums(image, path, test.first, test.last);
    }
}

// ---- generated clean files

// Records of 1..255 bytes in any order, over one another, across block
// boundaries and through 0xFFFFFFFF, under linear and segment bases.
std::string generated_file(std::mt19937& random, std::vector<std::uint32_t>& places) {
    const auto pick = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    // A few places to crowd the records around: block boundaries, the ends
    // of the address space, somewhere in between.
    places = {0, 0x10000, 0xFFFFFF00u, (pick(0xFFFE) + 1) << 16, pick(0xFFFFFFFFu)};
    std::string text;
    const int records = 5 + static_cast<int>(pick(60));
    for (int index = 0; index < records; ++index) {
        const std::uint32_t address = places[pick(static_cast<std::uint32_t>(places.size()))] + pick(0x200) - 0x100;
        Bytes bytes(1 + pick(pick(4) == 0 ? 255 : 40));
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
        if (pick(3) == 0) {
            // A segment base: the address is its value * 16 plus the offset,
            // the offset running on past 0xFFFF.
            const std::uint32_t segment = pick(0x10000);
            const std::uint32_t offset = pick(0x10000);
            text += record(0x04, 0, {0, 0}) + record(0x02, 0, {static_cast<std::uint8_t>(segment >> 8),
                                                                static_cast<std::uint8_t>(segment)});
            text += record(0x00, offset, bytes);
            text += record(0x02, 0, {0, 0});
            places.push_back(segment * 16 + offset);
        } else {
            text += record(0x04, 0,
                           {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16)});
            text += record(0x00, address & 0xFFFF, bytes);
        }
    }
    return text + ":00000001FF\n";
}

TEST(RangeChecksums, AgreeWithTheLibraryOnGeneratedFiles) {
    std::mt19937 random(2027);
    const auto pick = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::uint32_t> places;
        const std::string path = hex_file("generated.hex", generated_file(random, places));
        const Image image = read_clean(path);
        ASSERT_FALSE(image.empty());
        expect_library_sums(image, path, image.lowest(), image.highest());
        expect_library_sums(image, path, 0, 0xFFFFFFFF);
        for (int range = 0; range < 6; ++range) {
            // Ends near the data, so that pieces start and stop within
            // records; either may lie below the other.
            const std::uint32_t first = places[pick(static_cast<std::uint32_t>(places.size()))] + pick(0x400) - 0x200;
            const std::uint32_t last = places[pick(static_cast<std::uint32_t>(places.size()))] + pick(0x400) - 0x200;
            expect_library_sums(image, path, first, last);
        }
        if (HasFailure()) return;  // one file tells enough
    }
}

// ---- the corpus, read in place

TEST(RangeChecksums, AgreeWithTheLibraryOnTheCorpus) {
    const std::vector<std::string> files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    std::mt19937 random(7);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        const Image image = read_clean(path);
        ASSERT_FALSE(image.empty());
        expect_library_sums(image, path, image.lowest(), image.highest());
        const std::uint64_t span = std::uint64_t{image.highest()} - image.lowest() + 1;
        const auto within = [&] { return static_cast<std::uint32_t>(image.lowest() + random() % span); };
        expect_library_sums(image, path, within(), within());
    }
}

}  // namespace
