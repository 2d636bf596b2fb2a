// The one-pass checksums: blocks whose records come in rising order are
// summed in the first pass; the others are read again with images, and when
// more of them hold data than one pass keeps images for, they are taken in
// batches, a pass per batch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hexfile/checksum.h"

namespace {

namespace hexfile = tarvek::hexfile;

std::string line(const char* format, unsigned a, unsigned b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Data in `blocks` blocks (0, 2, 4, ...), two bytes each, and in the
// out-of-order file two more below them; between them a block whose only
// record starts with an invalid pair, which stores nothing.
std::string file_with_blocks(unsigned blocks, bool out_of_order) {
    std::string text;
    for (unsigned n = 0; n < blocks; ++n) {
        // Checksums are not read; 00 stands in for them.
        text += line(":02000004%04X00\n", 2 * n, 0);
        text += line(":02%04X00%04X00\n", 0x100 + ((n * 131) & 0x7FFF), (n * 7 + 1) & 0xFFFF);
        if (out_of_order) text += line(":02%04X00%04X00\n", n & 0xFF, (n * 5 + 3) & 0xFFFF);
        text += line(":02000004%04X00\n", 2 * n + 1, 0);
        text += ":02001000ZZ1100\n";
    }
    return text + ":00000001FF\n";
}

class Batches : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("tarvek-batches-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".hex"))
                    .string();
        std::ofstream(path_, std::ios::binary) << file_with_blocks(40, true);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::string path_;
};

TEST_F(Batches, EveryBatchSizeGivesTheSameSums) {
    struct Range {
        std::uint32_t first, last;
    };
    const Range ranges[] = {{0, 0xFFFFFFFF}, {0x00030005, 0x004A0100}, {0x00400000, 0x00100000}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(::testing::Message() << std::hex << range.first << ".." << range.last);
        const hexfile::RangeSums one_pass = hexfile::range_sums(path_.c_str(), range.first, range.last);
        // The first pass finds that every block needs an image; one batch holds them.
        EXPECT_EQ(one_pass.passes, 2u);
        EXPECT_NE(one_pass.byte_sum, 0u);
        struct Batch {
            std::size_t blocks_per_pass;
            unsigned passes;  // over the whole space, 40 blocks with data
        };
        for (const Batch batch : {Batch{1, 41}, Batch{7, 7}, Batch{8, 6}, Batch{39, 3}, Batch{40, 2}}) {
            SCOPED_TRACE(batch.blocks_per_pass);
            const hexfile::RangeSums sums =
                hexfile::range_sums(path_.c_str(), range.first, range.last, batch.blocks_per_pass);
            EXPECT_EQ(sums.byte_sum, one_pass.byte_sum);
            EXPECT_EQ(sums.word_sum, one_pass.word_sum);
            // Blocks without stored data never take a place in a batch.
            if (range.first == 0 && range.last == 0xFFFFFFFF) {
                EXPECT_EQ(sums.passes, batch.passes);
            }
        }
    }
}

TEST_F(Batches, OnlyBlocksInTheRangeCount) {
    // Blocks 0x10 ... 0x1F: 8 of them hold data (the even ones).
    const hexfile::RangeSums sums = hexfile::range_sums(path_.c_str(), 0x00100000, 0x001FFFFF, 4);
    EXPECT_EQ(sums.passes, 3u);
}

TEST_F(Batches, RecordsInRisingOrderNeedOnePass) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << file_with_blocks(40, false);
    for (const std::size_t blocks_per_pass : {std::size_t{1}, std::size_t{8}, std::size_t{464}}) {
        SCOPED_TRACE(blocks_per_pass);
        EXPECT_EQ(hexfile::range_sums(path_.c_str(), 0, 0xFFFFFFFF, blocks_per_pass).passes, 1u);
    }
}

}  // namespace
