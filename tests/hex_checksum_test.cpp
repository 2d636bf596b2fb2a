// readhexfilestartaddress, readhexfilechecksum and readhexfilechecksum32
// through the loaded library. The checksums are compared with the plain
// method that defines them: one call of readhexfiletobuffer per 64 KiB piece.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/library.h"
#include "tests/support/hex_records.h"

namespace {

using tarvek::test::end_record;
using tarvek::test::library;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

// Both checksums of one address range, each kept modulo 2^32. library_sums and per_piece_sums
// return this same type, so one EXPECT_EQ checks the byte sum and the word sum together.
struct Sums {
    std::uint32_t bytes;
    std::uint32_t words;
    bool operator==(const Sums& other) const {
        return bytes == other.bytes && words == other.words;
    }
};

// Argument-dependent lookup lets gtest find this operator, so a failed comparison prints both sums
// in hex. The longest text is 33 characters plus the terminator, which fits the 40-byte array.
std::ostream& operator<<(std::ostream& out, const Sums& sums) {
    char text[40];
    std::snprintf(text, sizeof text, "bytes 0x%08X words 0x%08X", sums.bytes, sums.words);
    return out << text;
}

// Each checksum comes from its own library call with the same inclusive range. A braced list is
// evaluated left to right, so the byte sum is taken first.
Sums library_sums(const std::string& path, std::uint32_t first, std::uint32_t last) {
    return {library().readhexfilechecksum(path.c_str(), first, last),
            library().readhexfilechecksum32(path.c_str(), first, last)};
}

// The checksums as defined: the range is walked in pieces cut at every
// 64 KiB boundary; each piece is read by the image reader into a scratch
// image of 0xFF bytes and summed when the reader found data in it.
Sums per_piece_sums(const std::string& path, std::uint32_t first, std::uint32_t last) {
    // Both fields start at zero and are added to only for pieces with data, so a range without
    // data sums to {0, 0}.
    Sums sums{0, 0};
    std::vector<std::uint8_t> scratch(65536);
    std::uint32_t a = first;
    for (;;) {
        // Comparing the upper halves for equality, not order, lets the walk pass 0xFFFFFFFF. From
        // 0xFFFF0010 to 5 the first piece is 0xFFFF0010 to 0xFFFFFFFF, and the next is 0 to 5 and
        // final. A range reversed within one block is final at once, with b below a.
        const bool final_piece = (a >> 16) == (last >> 16);
        const std::uint32_t b = final_piece ? last : (a | 0xFFFF);
        // The refill is needed for each piece: bytes the file does not define must count as 0xFF,
        // not as what the previous piece left. For the six example bytes over 0 to 7 this gives
        // 0x15 + 2 * 0xFF = 0x213.
        scratch.assign(65536, 0xFF);
        std::uint32_t lowest = 0, highest = 0;
        if (library().readhexfiletobuffer(path.c_str(), scratch.data(), a, b, &lowest,
                                          &highest) == HEXFILE_OK) {
            // The image starts at address a, so index k stands for address a + k. For a reversed
            // piece b - a would wrap far past the scratch size; this loop is then not reached,
            // because the reader must not report HEXFILE_OK for such a range.
            for (std::uint32_t k = 0; k <= b - a; ++k) sums.bytes += scratch[k];
            // Words are counted from the start of the piece, not from addresses divisible by four.
            // A piece that begins at 0xFFFE therefore has its first word there, and the next piece
            // begins a new word at 0x10000.
            for (std::uint32_t k = 0; k <= b - a; k += 4) {
                // Pads the last word with 0xFF when the piece length is no multiple of four: 05 06
                // becomes 0x0506FFFF, and added to 0x01020304 it gives 0x06090303. The explicit
                // 32-bit return type keeps the shift by 24 in unsigned arithmetic, where a plain
                // byte would be promoted to int.
                const auto at = [&](std::uint32_t index) -> std::uint32_t {
                    return index <= b - a ? scratch[index] : 0xFF;
                };
                sums.words += at(k) << 24 | at(k + 1) << 16 | at(k + 2) << 8 | at(k + 3);
            }
        }
        // The exit has to come before the step below, because last may be the final address of its
        // block, and the walk would otherwise go on round the address space.
        if (final_piece) return sums;
        // Moves to the start of the next 64 KiB block. After the block at 0xFFFF0000 the unsigned
        // addition wraps to 0, which ranges with last below first depend on.
        a = (a | 0xFFFF) + 1;
    }
}

using tarvek::test::record;

// Builds a type 4 record whose two data bytes are the upper half of the address, high byte first:
// 0x8002 becomes 80 02. Data records after it are placed in that block.
std::string linear_base(std::uint16_t upper) {
    return record(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}


// ---- the worked examples

// Bytes 01 02 03 04 05 06 at 0 ... 5.
const std::string six_bytes = ":06000000010203040506E4\n" + end_record;
// 11 22 at 0xFFFE, 0xFFFF and 33 44 at 0x10000, 0x10001.
const std::string across_blocks = ":04FFFE0011223344D6\n" + end_record;
// AB at 0x10.
const std::string one_byte = ":01001000AB44\n" + end_record;
// six_bytes and 55 66 at 0xFFFFFFFE, 0xFFFFFFFF.
const std::string at_both_ends =
    ":06000000010203040506E4\n:02000004FFFFFC\n:02FFFE005566AE\n" + end_record;

// Checks the library and the plain method against the same precomputed sums, so an error shared by
// both would still show up here. The later tests compare only the two with each other.
TEST(HexChecksum, WorkedExamples) {
    struct Case {
        const char* what;
        const std::string& file;
        std::uint32_t first, last;
        Sums expected;
    };
    // Two rows traced. Over 0xFFFE to 0x10001 the pieces hold 11 22 and 33 44, so the words are
    // 0x1122FFFF + 0x3344FFFF = 0x4467FFFE. Over 0xFFFC to 0x10003 they are 0xFFFF1122 +
    // 0x3344FFFF = 0x133441121, kept as 0x33441121. In the whole-space row just the first and last
    // blocks have data; the 65534 blocks between them add nothing, not 0xFF bytes.
    const Case cases[] = {
        {"one word", six_bytes, 0, 3, {0x0A, 0x01020304}},
        {"last word padded", six_bytes, 0, 5, {0x15, 0x06090303}},
        {"undefined bytes in a piece with data", six_bytes, 0, 7, {0x213, 0x06090303}},
        {"piece without data", six_bytes, 0x100, 0x1FF, {0, 0}},
        {"one address without data", six_bytes, 0x100, 0x100, {0, 0}},
        // A one-address piece counts its byte when the file defines it.
        {"one address with data", six_bytes, 3, 3, {0x04, 0x04FFFFFF}},
        {"each piece starts its words", across_blocks, 0xFFFE, 0x10001, {0xAA, 0x4467FFFE}},
        {"words wrap modulo 2^32", across_blocks, 0xFFFC, 0x10003, {0x4A6, 0x33441121}},
        {"one-address last piece counts its byte", across_blocks, 0, 0x10000,
         {0xFEFE68, 0x33FED122}},
        {"byte among undefined ones", one_byte, 0, 0x1F, {0x1F8C, 0xABFFFFF8}},
        {"wraps through 0xFFFFFFFF", at_both_ends, 0xFFFF0010, 5, {0xFEEEE2, 0x0608186E}},
        {"one address at each end, wrapping", at_both_ends, 0xFFFFFFFF, 0, {0x67, 0x68FFFFFE}},
        {"reversed in one block", six_bytes, 5, 0, {0, 0}},
        {"whole address space", at_both_ends, 0, 0xFFFFFFFF, {0x1FDF8D8, 0x0607D86C}},
    };
    const std::string path = temp_path("example.hex");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        write_bytes(path, row.file);
        EXPECT_EQ(library_sums(path, row.first, row.last), row.expected);
        // The whole space through the plain method is 65536 reads: natively only.
#if defined(_WIN32)
        if (row.first == 0 && row.last == 0xFFFFFFFF) continue;
#endif
        EXPECT_EQ(per_piece_sums(path, row.first, row.last), row.expected);
    }
}

// A name that cannot be read gives zero, the same value as a range without data, so a caller
// cannot tell the two apart from the sum alone.
TEST(HexChecksum, FilesThatCannotBeReadSumToZero) {
    const std::string folder = temp_path("");
    const std::string missing = temp_path("missing.hex");
    // The cast gives the list one element type, const char*; a bare nullptr beside the other
    // pointers would not deduce. The two strings above own the text behind c_str() and must
    // outlive the loop.
    for (const char* name : {static_cast<const char*>(nullptr), "", missing.c_str(), folder.c_str()}) {
        SCOPED_TRACE(name == nullptr ? "null" : name);
        EXPECT_EQ(library().readhexfilechecksum(name, 0, 0xFFFFFFFF), 0u);
        EXPECT_EQ(library().readhexfilechecksum32(name, 0, 5), 0u);
    }
}

// Malformed and overlapping records, each against the plain method.
TEST(HexChecksum, MalformedRecordsAgreeWithPerPieceReads) {
    // The file is held by value since the rows are built from temporary strings, some with a zero
    // byte inside them.
    struct Case {
        const char* what;
        std::string file;
    };
    // In the long-line row the record has 13 characters and the blanks fill up to 2047, so the
    // second record starts at the 2048th. The zero bytes are appended as single characters: a
    // literal would be cut at the zero when converted to a string, and "\0" directly before the
    // digits 23 would be read as one octal escape.
    const Case cases[] = {
        {"invalid pair inside the range ends the record there",
         ":0600000001ZZ03040506E4\n:02001000AABB89\n" + end_record},
        {"line ends before the byte count", ":0800000001020304E2\n" + end_record},
        {"invalid pair in the block below, valid bytes in the next block",
         ":04FFFE00ZZ223344D6\n" + end_record},
        {"invalid pair in the upper block only", ":04FFFE001122ZZ44D6\n" + end_record},
        {"later record wins", ":0400000001020304F2\n:02000100AABB98\n" + end_record},
        {"records below earlier ones in the same block",
         ":0100210011CD\n:0300020022334460\n:01FFFF0055AC\n:0100000066DD\n" + end_record},
        {"data after the End Of File record", ":0100000011EE\n" + end_record + ":0100010022DC\n"},
        {"invalid header fields and bases",
         ":0Z00000011EE\n:01000Z0011EE\n:010000ZZ11EE\n:020000040Z01F9\n:0100020033CA\n" +
             end_record},
        {"segment and linear bases add", ":020000021000EC\n:020000040001F9\n:0100100044AB\n" +
             end_record},
        {"record wrapping from 0xFFFFFFFF to 0",
         ":02000004FFFFFC\n:04FFFE00A1A2A3A4B7\n" + end_record},
        {"lower-case digits and CR LF", ":04fffe00aabbccdd36\r\n:00000001FF\r\n"},
        {"long line in pieces, the second read as a record",
         ":0100000011EE" + std::string(2047 - 13, ' ') + ":0100050022D8\n" + end_record},
        {"zero byte before pairs of the upper block",
         std::string(":04FFFE0011") + '\0' + "23344D6\n" + end_record},
        {"zero byte after the data", std::string(":0200000011220000") + '\0' + "\n" + end_record},
        {"no End Of File record", ":0100000011EE\n"},
        {"empty file", ""},
    };
    struct Range {
        std::uint32_t first, last;
    };
    // The ranges cover whole blocks, single words, both sides of a boundary and the wrap through
    // 0xFFFFFFFF. The last one ends exactly on the byte of the row where bases add: segment 0x1000
    // * 16 + linear 0x10000 + offset 0x10 = 0x20010. The range at 0x10010 is where either base
    // alone would put it.
    const Range ranges[] = {{0, 0xFFFF},         {0, 1},           {2, 3},
                            {0xFFF0, 0x1000F},   {0xFFFF, 0x10000}, {0x10000, 0x1FFFF}, {0x10010, 0x10010},
                            {0xFFFFFFF0, 0x0F},  {0xFFFD0010, 0x20010}};
    const std::string path = temp_path("malformed.hex");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        write_bytes(path, row.file);
        for (const Range& range : ranges) {
            SCOPED_TRACE(::testing::Message() << std::hex << range.first << ".." << range.last);
            // No sums are written down here: the requirement is just that the library agrees with
            // reads piece by piece, whatever the reader makes of a broken record.
            EXPECT_EQ(library_sums(path, range.first, range.last),
                      per_piece_sums(path, range.first, range.last));
        }
    }
}

// Random files: records in a few blocks spread over the 4 GiB space (the two
// ends among them), crossing 64 KiB boundaries, overlapping, with invalid
// pairs, short lines, bases of both kinds and an early End Of File record.
std::string random_file(std::mt19937& random, const std::vector<std::uint16_t>& blocks) {
    std::string file;
    // True in roughly the given percentage of calls. Each call draws from the shared generator, so
    // adding or moving one changes everything generated after it.
    auto chance = [&](unsigned percent) { return random() % 100 < percent; };
    const int records = 20 + static_cast<int>(random() % 60);
    for (int n = 0; n < records; ++n) {
        const std::uint16_t block = blocks[random() % blocks.size()];
        // A segment base of 0x0000, 0x0100 or 0x0200, which shifts addresses by up to 0x2000. The
        // linear base that follows is written for each record, so the chosen block does not depend
        // on the previous record.
        if (chance(10)) file += record(2, 0, {static_cast<std::uint8_t>(random() % 3), 0});
        file += linear_base(block);
        // At least one byte, which keeps the two "% data.size()" below from dividing by zero; at
        // most 24, or now and then 255.
        std::vector<std::uint8_t> data(1 + random() % (chance(10) ? 255 : 24));
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        // Offsets near the block's ends cross into the next block.
        const auto offset = static_cast<std::uint16_t>(chance(40) ? 0xFFF0 + random() % 16
                                                                  : random() % 0x80);
        std::string line = record(0, offset, data);
        // Data digits start at index 9, after the colon and the two count, four offset and two
        // type digits. Index 9 + 2 * i is the first digit of data byte i, so the Z breaks that
        // pair and leaves the ones before it whole.
        if (chance(15)) line[9 + 2 * (random() % data.size())] = 'Z';
        // Cuts the line in front of a data pair, so at least one announced byte is missing and
        // sometimes all of them. The line break went with the cut and is put back to keep the next
        // record on its own line.
        if (chance(10)) line = line.substr(0, 9 + 2 * (random() % data.size())) + "\n";
        if (chance(10)) for (auto& c : line) c = static_cast<char>(std::tolower(c));
        file += line;
    }
    // Puts a data record behind the end record in about a fifth of the files; the other files have
    // no end record at all.
    if (chance(20)) file += end_record + record(0, 0, {1, 2, 3});
    return file;
}

TEST(HexChecksum, RandomFilesAgreeWithPerPieceReads) {
    std::mt19937 random(4);
    // The first four blocks adjoin across the wrap from 0xFFFFFFFF to 0. Around 2 GiB no record is
    // based in block 0x8001, which lies between two that are used.
    const std::vector<std::uint16_t> blocks = {0xFFFE, 0xFFFF, 0x0000, 0x0001, 0x8000, 0x8002};
    struct Range {
        std::uint32_t first, last;
        const char* what;
    };
    const std::string path = temp_path("random.hex");
    for (int file = 0; file < 24; ++file) {
        write_bytes(path, random_file(random, blocks));
        const std::uint32_t low = random() % 0x10000, high = random() % 0x10000;
        // The random halves move only the offsets within the blocks, so the number of pieces is
        // fixed: four for the wrapping range, three from 0x8000 to 0x8002 and five around 2 GiB.
        // That bounds the file reads of the plain method.
        const Range ranges[] = {
            {0xFFFE0000 + low, 0x00010000 + high, "wrapping through 0xFFFFFFFF"},
            {0x80000000 + low, 0x80020000 + high, "across a block without data"},
            {0x00000000 + high, 0x00000000 + low, "inside block 0, maybe reversed"},
            {0xFFFF0000 + low, 0xFFFF0000 + low, "one address"},
            {0x7FFF0000 + low, 0x80030000 + high, "sparse blocks around 2 GiB"},
        };
        for (const Range& range : ranges) {
            SCOPED_TRACE(::testing::Message() << "file " << file << ", " << range.what << " "
                                              << std::hex << range.first << ".." << range.last);
            EXPECT_EQ(library_sums(path, range.first, range.last),
                      per_piece_sums(path, range.first, range.last));
        }
    }
}

TEST(HexChecksum, DataInMoreBlocksThanOnePassHolds) {
    // 600 blocks with data, each with a record below its first one, apart
    // from it: the first pass sums them as they come, out of order.
    std::string file;
    for (std::uint16_t block = 0; block < 600; ++block) {
        file += linear_base(block);
        // The fill is the high byte of the block number and the first byte its low byte, so blocks
        // differ in their sums: block 599 (0x257) holds 0x57 and then 33 times 0x02.
        std::vector<std::uint8_t> data(34, static_cast<std::uint8_t>(block >> 8));
        data[0] = static_cast<std::uint8_t>(block);
        // The offset grows with the block number but stays inside it: for block 599 it is 0x100 +
        // 58103 = 0xE3F7, and 34 bytes from there do not reach the boundary.
        file += record(0, static_cast<std::uint16_t>(0x100 + block * 97), data);
        file += record(0, static_cast<std::uint16_t>(block), {static_cast<std::uint8_t>(~block)});
    }
    const std::string path = temp_path("many.hex");
    write_bytes(path, file + end_record);
    // The start at 0x10 leaves out the single byte at offset 0 of block 0 and makes the first
    // piece a partial one. The end lies in block 0x257, the last with data.
    EXPECT_EQ(library_sums(path, 0x00000010, 0x0257FFF0),
              per_piece_sums(path, 0x00000010, 0x0257FFF0));
}

TEST(HexChecksum, CorpusAgreesWithPerPieceReads) {
    const auto files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        std::uint32_t lowest = 0, highest = 0;
        // Called without an image, just for the lowest and highest address of the data, from which
        // the ranges below are derived. Subtractions there may wrap: a highest address of 0x1FFF
        // gives a start of 0xFFFD2000.
        if (library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFF, &lowest,
                                          &highest) != HEXFILE_OK)
            continue;
        // The blocks at both ends of the data, unaligned; and the whole span
        // where it holds few blocks.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {
            {lowest - 3, lowest + 0x2FFFF}, {highest - 0x2FFFF, highest + 5}};
        // The plain method reads the file once for each block, so the whole span is compared only
        // when it touches at most 64 blocks.
        if ((highest >> 16) - (lowest >> 16) < 64) ranges.push_back({lowest + 1, highest - 1});
        for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(::testing::Message() << std::hex << first << ".." << last);
            EXPECT_EQ(library_sums(path, first, last), per_piece_sums(path, first, last));
        }
    }
}

// ---- start address

TEST(HexStartAddress, Cases) {
    struct Case {
        const char* what;
        std::string file;
        std::uint8_t result;
        std::uint32_t address;  // when result is 0
    };
    // The value is built from the pairs up to the first bad or missing one, without padding to
    // four bytes: "0800" gives 0x0800, "08Z0" gives 0x08 and "ZZ" gives 0, still with result 0.
    // The 2047 x characters put the record at the 2048th character of its line.
    const Case cases[] = {
        {"linear", ":0400000508000000EF\n" + end_record, 0, 0x08000000},
        {"segment and offset as they stand", ":0400000312345678E5\n" + end_record, 0, 0x12345678},
        {"the last record wins", ":0400000508000000EF\n:0400000312345678E5\n" + end_record, 0,
         0x12345678},
        {"not seen after the end line", end_record + ":0400000508000000EF\n", 3, 0},
        {"a lower-case end line does not end the search",
         ":00000001ff\n:0400000508000000EF\n", 0, 0x08000000},
        {"value up to the line's end", ":040000050800\n", 0, 0x0800},
        {"value up to the first invalid pair", ":0400000508Z00000EF\n", 0, 0x08},
        {"first pair invalid still counts", ":04000005ZZ000000EF\n", 0, 0},
        {"checksum not looked at", ":040000050800000000\n", 0, 0x08000000},
        {"lower-case digits in the value", ":04000005abcdef0175\n", 0, 0xABCDEF01},
        {"the record's start is case-sensitive too", ":0400000a0800000000\n", 3, 0},
        {"CR LF", ":0400000508000000EF\r\n:00000001FF\r\n", 0, 0x08000000},
        {"no start-address record", ":0100000011EE\n" + end_record, 3, 0},
        {"empty file", "", 3, 0},
        {"start of a long line's second piece",
         std::string(2047, 'x') + ":0400000501020304EF\n", 0, 0x01020304},
    };
    const std::string path = temp_path("start.hex");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        write_bytes(path, row.file);
        // A marker value that no row expects as an address. When the result is not 0 it must still
        // be there, so the function may write only on success.
        std::uint32_t address = 0xA5A5A5A5;
        EXPECT_EQ(library().readhexfilestartaddress(path.c_str(), &address), row.result);
        EXPECT_EQ(address, row.result == 0 ? row.address : 0xA5A5A5A5u);
    }
}

TEST(HexStartAddress, Failures) {
    // The file holds a valid record, so the row with a null result pointer can fail for no reason
    // but that pointer.
    const std::string path = temp_path("start.hex");
    write_bytes(path, ":0400000508000000EF\n");
    const std::string missing = temp_path("missing.hex");
    const std::string folder = temp_path("");
    struct Case {
        const char* what;
        const char* name;
        bool with_result;
        std::uint8_t result;
    };
    const Case cases[] = {
        {"null name", nullptr, true, 1},
        {"empty name", "", true, 1},
        {"null result", path.c_str(), false, 1},
        {"missing file", missing.c_str(), true, 2},
        {"a directory cannot be read", folder.c_str(), true, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::uint32_t address = 0xA5A5A5A5;
        EXPECT_EQ(library().readhexfilestartaddress(row.name, row.with_result ? &address : nullptr),
                  row.result);
        EXPECT_EQ(address, 0xA5A5A5A5u);
    }
}

#if !defined(_WIN32)
// The kind of the last start-address record before the end line (3 or 5).
int last_start_kind(const std::string& text) {
    int kind = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        // Compares 11 characters, the end record without its line break, so a line that ends in CR
        // matches too. A lower-case end line does not match, in agreement with the table in
        // HexStartAddress.Cases.
        if (line.compare(0, 11, end_record, 0, 11) == 0) break;
        // Later matches overwrite earlier ones, since the last record decides. A line shorter than
        // nine characters compares unequal.
        if (line.compare(0, 9, ":04000005") == 0) kind = 5;
        if (line.compare(0, 9, ":04000003") == 0) kind = 3;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return kind;
}

std::string command_output(const std::string& command) {
    const std::string out = temp_path("peer.txt");
    // A command that fails and one that prints nothing both give an empty string, so callers have
    // to test for it. The output file is overwritten by each call.
    if (tarvek::test::run_command(command + " >'" + out + "' 2>/dev/null") != 0) return "";
    return tarvek::test::read_bytes(out);
}

// srec_info joins a segment and offset into segment * 16 + offset; the
// library hands back both as they stand. python3-intelhex keeps both.
TEST(HexStartAddress, CorpusAgreesWithPeers) {
    const auto files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    const bool have_srec_info = tarvek::test::have_tool("srec_info");
    const bool have_intelhex =
        tarvek::test::run_command("/usr/bin/python3 -c 'import intelhex' 2>/dev/null") == 0;
    if (!have_srec_info && !have_intelhex) GTEST_SKIP() << "neither srec_info nor intelhex";
    int compared = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        std::uint32_t address = 0;
        if (library().readhexfilestartaddress(path.c_str(), &address) != HEXFILE_OK) continue;
        const int kind = last_start_kind(tarvek::test::read_bytes(path));
        // The library has just reported a start address, so the text scan has to find its record
        // as well; kind decides below how the address is converted.
        ASSERT_NE(kind, 0);
        if (have_srec_info) {
            const std::string info = command_output("srec_info '" + path + "' -intel");
            const std::string label = "Execution Start Address: ";
            const std::size_t at = info.rfind(label);
            ASSERT_NE(at, std::string::npos) << info;
            const auto peer = static_cast<std::uint32_t>(
                std::stoul(info.substr(at + label.size(), 8), nullptr, 16));
            // Brings a segment record to the form srec_info prints: 0x12345678 becomes 0x1234 * 16
            // + 0x5678 = 0x179B8. A linear address is compared unchanged.
            const std::uint32_t linear =
                kind == 5 ? address : (address >> 16) * 16 + (address & 0xFFFF);
            EXPECT_EQ(linear, peer) << "srec_info";
            ++compared;
        }
        if (have_intelhex) {
            // intelhex refuses files with two start records; those are left out.
            const std::string answer = command_output(
                "/usr/bin/python3 -c \"import intelhex,sys; s=intelhex.IntelHex(sys.argv[1])."
                "start_addr; print(s['EIP'] if 'EIP' in s else s['CS']*65536+s['IP'])\" '" +
                path + "'");
            if (answer.empty()) continue;
            EXPECT_EQ(address, static_cast<std::uint32_t>(std::stoul(answer))) << "intelhex";
            ++compared;
        }
    }
    // Without this the test would pass even if no corpus file had a start address to compare.
    EXPECT_GT(compared, 0);
}
#endif

}  // namespace
