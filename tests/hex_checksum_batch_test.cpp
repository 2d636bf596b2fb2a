// The one-pass checksums: blocks whose records come in rising order are
// summed in the first pass; the others are read again with images, and when
// more of them hold data than one pass keeps images for, they are taken in
// batches, a pass per batch. Those passes read only the runs of lines that
// the first pass noted for their blocks, or the whole file for blocks whose
// runs it had no room to note.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hexfile/checksum.h"
#include "hexfile/reader.h"
#include "tests/support/hex_records.h"

namespace {

namespace hexfile = tarvek::hexfile;

std::string line(const char* format, unsigned a, unsigned b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Data in `blocks` blocks (0, 2, 4, ...), 34 bytes each, and in the
// out-of-order file, after all of them, two more written over those of each
// block, so that each such block needs an image; between them a block whose
// only record starts with an invalid pair, which stores nothing.
std::string file_with_blocks(unsigned blocks, bool out_of_order) {
    std::string text;
    const auto offset = [](unsigned n) { return 0x100 + ((n * 131) & 0x7FFF); };
    for (unsigned n = 0; n < blocks; ++n) {
        // Checksums are not read; 00 stands in for them.
        text += line(":02000004%04X00\n", 2 * n, 0);
        text += line(":22%04X00%04X", offset(n), (n * 7 + 1) & 0xFFFF) +
                std::string(64, "0123456789ABCDEF"[n % 16]) + "00\n";
        text += line(":02000004%04X00\n", 2 * n + 1, 0);
        text += ":02001000ZZ1100\n";
    }
    for (unsigned n = 0; out_of_order && n < blocks; ++n) {
        text += line(":02000004%04X00\n", 2 * n, 0);
        text += line(":02%04X00%04X00\n", offset(n) + n % 32, (n * 5 + 3) & 0xFFFF);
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

// The checksums as defined: one image read per 64 KiB piece of the range.
std::pair<std::uint32_t, std::uint32_t> per_piece_sums(const std::string& path, std::uint32_t first,
                                                       std::uint32_t last) {
    std::uint32_t bytes = 0, words = 0;
    std::vector<std::uint8_t> scratch(65536);
    for (std::uint32_t a = first;;) {
        const bool final_piece = (a >> 16) == (last >> 16);
        const std::uint32_t b = final_piece ? last : (a | 0xFFFF);
        scratch.assign(65536, 0xFF);
        if (hexfile::read_image(path.c_str(), scratch.data(), a, b).code == HEXFILE_OK) {
            const std::uint32_t length = b - a + 1;
            for (std::uint32_t k = 0; k < length; ++k) bytes += scratch[k];
            for (std::uint32_t k = 0; k < length; k += 4) {
                std::uint32_t word = 0;
                for (std::uint32_t j = k; j < k + 4; ++j) word = word << 8 | (j < length ? scratch[j] : 0xFFu);
                words += word;
            }
        }
        if (final_piece) return {bytes, words};
        a = (a | 0xFFFF) + 1;
    }
}

using tarvek::test::record;

// What a file of random out-of-order records may hold besides them.
struct Features {
    const char* what;
    const char* line_end;
    bool long_lines;      // lines cut into pieces, one with a record in its second piece
    bool segment_bases;   // Extended Segment Address records between the runs
    bool across_blocks;   // records that run from one block into the next
    bool ends_early;      // an End Of File record, or a Ctrl-Z, with records after it
    bool byte_order_mark; // the file begins with one, which no pass may read as text
};

// Records in a few blocks, each block's records interleaved with the
// others' and overlapping or falling below one another, under bases that
// change between them.
std::string random_file(std::mt19937& random, const Features& features) {
    const auto chance = [&](unsigned percent) { return random() % 100 < percent; };
    const unsigned blocks[] = {0x0003, 0x0004, 0x0009, 0x1000, 0xFFFF};
    const char* end = features.line_end;
    std::string text = features.byte_order_mark ? "\xEF\xBB\xBF" : "";
    const int records = 40 + static_cast<int>(random() % 80);
    for (int n = 0; n < records; ++n) {
        const unsigned block = blocks[random() % 5];
        unsigned segment = 0;
        if (features.segment_bases && chance(30)) {
            segment = random() % 0x2000;
            text += record(2, 0, {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)}, end);
        } else if (features.segment_bases && chance(10)) {
            text += ":02000002ZZ0000" + std::string(end);  // an invalid base changes nothing
        }
        text += record(4, 0, {static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)}, end);
        std::vector<std::uint8_t> data(1 + random() % 40);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        unsigned offset = random() % 0x300;
        if (features.across_blocks && chance(20)) offset = 0x10000 - 1 - random() % 20;
        std::string line = record(0, offset & 0xFFFF, data, end);
        if (features.long_lines && chance(15)) {
            // Pairs past the record's count are never read, but the line
            // comes in pieces: the next record begins at character 2047.
            line.insert(line.size() - std::string(end).size(), std::string(2047 * 2 - line.size() + 2, 'A'));
            line = std::string(2047, '0') + record(0, random() % 0x300, {0x5A, 0xA5, 0x3C}, end) + line;
        }
        if (segment != 0 && chance(50)) line += record(2, 0, {0, 0}, end);
        text += line;
        if (features.ends_early && n == records / 2)
            text += chance(50) ? std::string(":00000001FF") + end : std::string("\x1A");
    }
    return text + ":00000001FF" + end;
}

class OutOfOrderFiles : public Batches {};

TEST_F(OutOfOrderFiles, AgreeWithPerPieceReadsWhateverTheBatchesAndRuns) {
    const Features cases[] = {
        {"interleaved blocks", "\n", false, false, false, false, false},
        {"lines cut into pieces", "\n", true, false, false, false, false},
        {"CR LF lines cut into pieces", "\r\n", true, false, false, false, false},
        {"segment bases between runs", "\n", false, true, false, false, false},
        {"records across two blocks", "\r\n", false, true, true, false, false},
        {"records after the end", "\n", true, true, true, true, false},
        {"a byte-order mark before the first base", "\n", true, true, false, false, true},
    };
    struct Range {
        std::uint32_t first, last;
    };
    // The definition costs an image read per piece: ranges of a few blocks.
    const Range ranges[] = {{0x00030000, 0x0009FFFF}, {0x00040123, 0x000901FF}, {0xFFFF0010, 0x0004FFF0},
                            {0x10000000, 0x1000FFFF}};
    std::mt19937 random(11);
    for (const Features& features : cases) {
        for (int file = 0; file < 6; ++file) {
            const std::string text = random_file(random, features);
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
            for (const Range& range : ranges) {
                const auto expected = per_piece_sums(path_, range.first, range.last);
                // No run kept, a few, and the library's own number; one
                // block a pass, two, and all of them.
                for (const std::size_t runs_kept : {std::size_t{0}, std::size_t{3}, hexfile::default_runs_kept}) {
                    for (const std::size_t blocks_per_pass : {std::size_t{1}, std::size_t{2}, std::size_t{464}}) {
                        SCOPED_TRACE(::testing::Message()
                                     << features.what << ", file " << file << ", " << std::hex << range.first
                                     << ".." << range.last << std::dec << ", " << runs_kept << " runs, "
                                     << blocks_per_pass << " blocks a pass");
                        const hexfile::RangeSums sums =
                            hexfile::range_sums(path_.c_str(), range.first, range.last, blocks_per_pass, runs_kept);
                        EXPECT_EQ(sums.byte_sum, expected.first);
                        EXPECT_EQ(sums.word_sum, expected.second);
                        // With room for every run only the first pass reads the whole file.
                        if (runs_kept == hexfile::default_runs_kept) {
                            EXPECT_EQ(sums.whole_passes, 1u);
                        }
                        if (runs_kept == 0) {
                            EXPECT_EQ(sums.whole_passes, sums.passes);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(OutOfOrderFiles, BatchesReadOnlyTheRunsOfTheirBlocks) {
    // 40 blocks that each need an image, 8 a pass: only the first pass
    // reads the whole file, unless no run may be kept. Each block has two
    // runs, its first record's and the later one over it: with room for
    // 60 runs, 20 blocks have both noted and are taken in 3 passes, the
    // rest in 3 more over the whole file.
    struct Case {
        std::size_t runs_kept;
        unsigned passes, whole_passes;
    };
    for (const Case c : {Case{hexfile::default_runs_kept, 6, 1}, Case{0, 6, 6}, Case{60, 7, 4}}) {
        SCOPED_TRACE(c.runs_kept);
        const hexfile::RangeSums sums = hexfile::range_sums(path_.c_str(), 0, 0x004FFFFF, 8, c.runs_kept);
        EXPECT_EQ(sums.passes, c.passes);
        EXPECT_EQ(sums.whole_passes, c.whole_passes);
        const auto expected = per_piece_sums(path_, 0, 0x004FFFFF);
        EXPECT_EQ(sums.byte_sum, expected.first);
        EXPECT_EQ(sums.word_sum, expected.second);
    }
}

TEST_F(OutOfOrderFiles, BlocksWithoutRunsShareOnePassOverTheWholeFile) {
    // With no run kept, each of 500 blocks whose records overlap waits for a
    // pass over the whole file; their images hold only the stretches the
    // first pass saw, so one pass takes them all (a whole 64 KiB image each
    // would take two).
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << file_with_blocks(500, true);
    const hexfile::RangeSums sums = hexfile::range_sums(path_.c_str(), 0, 0x03E7FFFF,
                                                        hexfile::default_blocks_per_pass, 0);
    EXPECT_EQ(sums.passes, 2u);
    EXPECT_EQ(sums.whole_passes, 2u);
    const auto expected = per_piece_sums(path_, 0, 0x03E7FFFF);
    EXPECT_EQ(sums.byte_sum, expected.first);
    EXPECT_EQ(sums.word_sum, expected.second);
}

TEST_F(OutOfOrderFiles, RecordsOutOfOrderNeedNoImagePassUnlessTheyOverlap) {
    // The first pass sums a record that comes below others as it comes. One
    // that writes over bytes stored before it (last write wins) is resolved
    // there too when those bytes are all of the block's latest record in
    // rising order, with no other block's record between; otherwise the
    // block takes an image pass.
    struct Stored {
        unsigned offset, length;
    };
    struct Case {
        const char* what;
        std::vector<Stored> records;
        unsigned passes;
    };
    std::vector<Stored> gapped;  // more gaps than the first pass keeps apart
    for (unsigned offset = 0x1000; offset < 0x1100; offset += 0x20) gapped.push_back({offset, 16});
    std::vector<Stored> falling;
    for (unsigned offset = 0x1F0; offset >= 0x100; offset -= 0x10) falling.push_back({offset, 16});
    std::vector<Stored> long_stretch;  // 8 KiB in rising order
    for (unsigned offset = 0x2000; offset < 0x4000; offset += 0x10) long_stretch.push_back({offset, 16});
    const auto with = [](std::vector<Stored> records, Stored last) {
        records.push_back(last);
        return records;
    };
    const Case cases[] = {
        {"below, apart", {{0x100, 30}, {0x10, 2}}, 1},
        {"below, touching", {{0x100, 16}, {0x0F0, 16}}, 1},
        {"falling, each touching the last", falling, 1},
        {"filling a gap exactly", {{0x100, 16}, {0x120, 16}, {0x110, 16}}, 1},
        {"into a gap, apart from both", {{0x100, 16}, {0x140, 16}, {0x118, 8}}, 1},
        {"past a gap, then below", {{0x100, 16}, {0x200, 16}, {0x80, 16}}, 1},
        {"below all of many gaps", with(gapped, {0x0800, 16}), 1},
        {"over the first of many gaps", with(gapped, {0x1008, 2}), 2},
        {"over the last of many gaps", with(gapped, {0x10EF, 2}), 2},
        {"filling one of many gaps", with(gapped, {0x1030, 16}), 1},
        {"into a gap taken into a stretch", with(gapped, {0x10B0, 16}), 0},
        {"over the end of one below", {{0x100, 16}, {0x0F8, 16}}, 2},
        {"over the start of one below", {{0x100, 16}, {0x120, 16}, {0x118, 16}}, 2},
        {"over the last bytes and past them", {{0x100, 16}, {0x108, 16}}, 2},
        {"the same bytes again", {{0x100, 16}, {0x100, 16}}, 1},
        {"one byte again, in order later", {{0x100, 16}, {0x10F, 1}, {0x110, 16}}, 1},
        {"a few bytes of the line before, many times", {{0x100, 16}, {0x104, 2}, {0x110, 16}, {0x11E, 2},
                                                        {0x111, 3}, {0x120, 16}, {0x120, 1}}, 1},
        {"over the line before the last", {{0x100, 16}, {0x110, 16}, {0x104, 2}}, 2},
        {"over the last line and the one before", {{0x100, 16}, {0x110, 16}, {0x10E, 4}}, 2},
        {"the last bytes of a long stretch", with(long_stretch, {0x3FF0, 4}), 1},
        {"the first bytes of a long stretch", with(long_stretch, {0x2000, 4}), 2},
        {"up to the block's end", {{0xFFE0, 32}, {0xFFF8, 8}}, 1},
        {"over bytes before a gap", {{0x100, 16}, {0x200, 16}, {0x104, 2}}, 2},
        {"over a gap's bytes after it", {{0x100, 16}, {0x200, 16}, {0x204, 2}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = record(4, 0, {0x00, 0x07}, "\n");
        for (std::size_t n = 0; n < c.records.size(); ++n) {
            std::vector<std::uint8_t> data(c.records[n].length);
            for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(0x40 + n * 16 + k);
            text += record(0, c.records[n].offset, data, "\n");
        }
        // And the same in a block whose records another block's record
        // interrupts before the last one: the window holds none of its
        // earlier bytes then.
        text += record(4, 0, {0x00, 0x08}, "\n");
        for (std::size_t n = 0; n < c.records.size(); ++n) {
            if (n + 1 == c.records.size()) text += record(4, 0, {0x00, 0x09}, "\n") + record(0, 0, {1}, "\n") +
                                                    record(4, 0, {0x00, 0x08}, "\n");
            std::vector<std::uint8_t> data(c.records[n].length, static_cast<std::uint8_t>(n));
            text += record(0, c.records[n].offset, data, "\n");
        }
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text << ":00000001FF\n";
        const hexfile::RangeSums sums = hexfile::range_sums(path_.c_str(), 0x00070008, 0x0007FFF0);
        const auto expected = per_piece_sums(path_, 0x00070008, 0x0007FFF0);
        EXPECT_EQ(sums.byte_sum, expected.first);
        EXPECT_EQ(sums.word_sum, expected.second);
        // 0: either may be right; a gap the first pass took into a stretch
        // may cost an image that was not needed.
        if (c.passes != 0) {
            EXPECT_EQ(sums.passes, c.passes);
        }
        const hexfile::RangeSums interrupted = hexfile::range_sums(path_.c_str(), 0x00080008, 0x0008FFF0);
        const auto interrupted_expected = per_piece_sums(path_, 0x00080008, 0x0008FFF0);
        EXPECT_EQ(interrupted.byte_sum, interrupted_expected.first);
        EXPECT_EQ(interrupted.word_sum, interrupted_expected.second);
    }
}

TEST_F(OutOfOrderFiles, RecordsOverBytesStoredBeforeOtherBlocksCameBetween) {
    // A record that writes over bytes of its block after other blocks'
    // records came between (a file followed by a patch of it) is summed as
    // it comes; what the bytes held just before it is found again and taken
    // out, from the lines before it only. A second such record in the block
    // leaves it to an image.
    struct Written {
        unsigned block, offset, length;
        int cut_pair = -1;  // an invalid pair there, or -1
    };
    struct Case {
        const char* what;
        std::vector<Written> records;  // in file order
    };
    const Case cases[] = {
        {"a patch of every block", {{7, 0x100, 16}, {8, 0x100, 16}, {9, 0x100, 16},
                                    {7, 0x104, 2}, {8, 0x10E, 2}, {9, 0x100, 1}}},
        {"over stored bytes and past them", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x10C, 8}, {7, 0x114, 4}}},
        {"below stored bytes and over them", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x0F8, 12}, {7, 0x0F0, 8}}},
        {"over bytes that two records wrote", {{7, 0x100, 16}, {7, 0x108, 16}, {8, 0x0, 1}, {7, 0x10C, 2}}},
        {"over bytes of two stretches", {{7, 0x100, 16}, {7, 0x200, 16}, {8, 0x0, 1}, {7, 0x10E, 0xF4}}},
        {"a patch, then a patch of it", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x104, 4}, {7, 0x105, 1}}},
        {"a second patch", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x104, 2}, {8, 0x1, 1}, {7, 0x108, 2}}},
        {"a second patch of the same bytes", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x104, 2}, {9, 0x0, 1},
                                              {7, 0x104, 2}}},
        {"two blocks patched in turn", {{7, 0x100, 16}, {8, 0x100, 16}, {7, 0x104, 2}, {8, 0x108, 2},
                                        {7, 0x200, 16}, {8, 0x200, 16}}},
        {"bytes never stored, past an invalid pair", {{7, 0x100, 16, 6}, {8, 0x0, 1}, {7, 0x104, 8}}},
        {"bytes that a later cut record did not reach", {{7, 0x100, 16}, {7, 0x100, 16, 2}, {8, 0x0, 1},
                                                         {7, 0x104, 2}}},
        {"a patch cut by an invalid pair", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x104, 8, 2}}},
        {"a patch from one block into the next", {{7, 0xFFF0, 16}, {8, 0x0, 16}, {9, 0x0, 1},
                                                  {7, 0xFFFC, 8}}},
        {"a patch of the line before the other block's", {{7, 0x100, 16}, {8, 0x0, 1}, {7, 0x110, 16},
                                                          {7, 0x104, 2}}},
    };
    struct Range {
        std::uint32_t first, last;
    };
    const Range ranges[] = {{0x00070000, 0x0009FFFF}, {0x00070106, 0x000900FF}};
    for (const Case& c : cases) {
        std::string text;
        unsigned block = 0x10000;
        for (std::size_t n = 0; n < c.records.size(); ++n) {
            const Written& written = c.records[n];
            if (written.block != block) {
                block = written.block;
                text += record(4, 0, {0x00, static_cast<std::uint8_t>(block)}, "\n");
            }
            std::vector<std::uint8_t> data(written.length);
            for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(0x31 + n * 16 + k);
            std::string line = record(0, written.offset, data, "\n");
            if (written.cut_pair >= 0) line.replace(9 + 2 * static_cast<std::size_t>(written.cut_pair), 2, "ZZ");
            text += line;
        }
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text << ":00000001FF\n";
        for (const Range& range : ranges) {
            const auto expected = per_piece_sums(path_, range.first, range.last);
            for (const std::size_t blocks_per_pass : {std::size_t{1}, hexfile::default_blocks_per_pass}) {
                SCOPED_TRACE(::testing::Message() << c.what << ", " << std::hex << range.first << ".." << range.last
                                                  << std::dec << ", " << blocks_per_pass << " blocks a pass");
                const hexfile::RangeSums sums = hexfile::range_sums(path_.c_str(), range.first, range.last,
                                                                    blocks_per_pass);
                EXPECT_EQ(sums.byte_sum, expected.first);
                EXPECT_EQ(sums.word_sum, expected.second);
                EXPECT_EQ(sums.whole_passes, 1u);
            }
        }
    }
}

TEST_F(OutOfOrderFiles, ImagesHoldEveryPageThatRecordsInOrderReached) {
    // Records rise through a block's 4 KiB pages, some across a page's end
    // and some pages skipped, before one falls below them and over one of
    // them: the image then needs every page that the rising records
    // reached, though the first pass notes their pages only then.
    struct Case {
        const char* what;
        std::vector<unsigned> rising;  // offsets of 16-byte records, in order
        unsigned below;                // a 2-byte record below the last of them
        int cut_pair;                  // of the first record: an invalid pair there, or -1
    };
    const Case cases[] = {
        {"across page ends, pages skipped", {0x0FF8, 0x1010, 0x5000, 0x5FF4, 0xF000, 0xFFF0}, 0x5FFE, -1},
        {"more gaps than the first pass keeps apart",
         {0x0000, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFF0}, 0x2004, -1},
        {"one page after another", {0x0000, 0x0010, 0x0020, 0x0FF0, 0x1000, 0x1FF8, 0x2008, 0x2FF0, 0x3000}, 0x1004, -1},
        {"many records in one page", {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050, 0x7FF0, 0x8000}, 0x7010, -1},
        {"a cut record before a page end", {0x0FF0, 0x0FF8, 0x2000, 0x2010, 0x2020}, 0x0FF0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = record(4, 0, {0x00, 0x21}, "\n");
        for (std::size_t n = 0; n < c.rising.size(); ++n) {
            std::vector<std::uint8_t> data(16);
            for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(n * 16 + k + 1);
            std::string line = record(0, c.rising[n], data, "\n");
            if (n == 0 && c.cut_pair >= 0) line.replace(9 + 2 * static_cast<std::size_t>(c.cut_pair), 2, "ZZ");
            text += line;
        }
        text += record(0, c.below, {0x5A, 0xA5}, "\n");
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text << ":00000001FF\n";
        const hexfile::RangeSums sums = hexfile::range_sums(path_.c_str(), 0x00210000, 0x0021FFFF);
        const auto expected = per_piece_sums(path_, 0x00210000, 0x0021FFFF);
        EXPECT_EQ(sums.byte_sum, expected.first);
        EXPECT_EQ(sums.word_sum, expected.second);
        EXPECT_EQ(sums.passes, 2u);
    }
}

}  // namespace
