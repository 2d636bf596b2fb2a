// The SSE2 search, pair decode, pair sums, pair encode and record runs
// against the scalar ones they stand in for, and the whole image reader,
// checksums and writer run on both paths over the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "hexfile/checksum.h"
#include "hexfile/fast_paths.h"
#include "hexfile/lane_sums.h"
#include "hexfile/pair_decode.h"
#include "hexfile/pair_encode.h"
#include "hexfile/reader.h"
#include "hexfile/record_run.h"
#include "hexfile/text_search.h"
#include "hexfile/writer.h"

namespace {

using namespace tarvek::hexfile;

// The second stop character handed to the line-end search. Passing '\n' in its place makes both
// stop characters the same, and a Ctrl-Z is then ordinary text.
constexpr char ctrl_z = 0x1A;

// Turns the returned pointer into an index, or -1 for null, so that the tables can state results
// as numbers.
long found_at(char* data, char* found) { return found ? static_cast<long>(found - data) : -1; }

TEST(HexFastPaths, LineEndSearchAsTable) {
    struct Case {
        std::string text;
        char also;
        long expected;
    };
    // The expected index is that of the first stop character, whichever of the two it is. Zero
    // bytes and CR do not stop the search: in the row with seven letters, a zero and CR LF, the
    // result is 9.
    const Case cases[] = {
        {"", '\n', -1},
        {"\n", '\n', 0},
        {":10000000", ctrl_z, -1},
        {std::string(15, 'a') + "\n", '\n', 15},   // last byte of the first step
        {std::string(16, 'a') + "\n", '\n', 16},   // first byte after it
        {std::string(31, 'a') + "\x1a\n", ctrl_z, 31},
        {std::string(40, 'a') + "\n\x1a", ctrl_z, 40},
        {std::string(40, 'a') + "\x1a", '\n', -1},  // bytes mode: a Ctrl-Z is text
        {std::string(7, 'a') + '\0' + "\r\n", '\n', 9},
        {std::string(100, '\x8a'), ctrl_z, -1},    // high bytes are neither
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A copy, because the search takes a pointer to writable characters and the table is
        // const.
        std::string text = cases[i].text;
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(found_at(text.data(), find_line_end_scalar(text.data(), text.size(), cases[i].also)),
                  cases[i].expected);
        EXPECT_EQ(found_at(text.data(), find_line_end_sse2(text.data(), text.size(), cases[i].also)),
                  cases[i].expected);
    }
}

TEST(HexFastPaths, LineEndSearchPathsAgree) {
    std::mt19937 random(77);
    // Beside the two stop characters there are near misses: 0x0B is one above the line feed, and
    // 0x8A and 0x9A are the line feed and Ctrl-Z with the top bit set. A comparison that dropped
    // that bit would stop on them.
    static const char alphabet[] = {'\n', '\x1a', '\r', '\0', 'A', '\x0b', '\x9a', '\x8a'};
    std::vector<char> data(256);
    for (int round = 0; round < 20000; ++round) {
        for (char& c : data) c = 'x';
        // At most two special characters, placed anywhere in the buffer, so some lie before the
        // searched part or behind it and must not be reported.
        for (unsigned n = random() % 3; n > 0; --n)
            data[random() % data.size()] = alphabet[random() % sizeof alphabet];
        // Offsets 0 to 16 give every alignment of the start within a 16-byte step, and the sizes
        // include 0 and lengths that are no multiple of 16.
        const std::size_t offset = random() % 17;
        const std::size_t size = random() % (data.size() - offset);
        const char also = random() % 2 ? ctrl_z : '\n';
        char* const start = data.data() + offset;
        // The pointers themselves are compared, so both paths must also agree on null when nothing
        // is found.
        ASSERT_EQ(find_line_end_sse2(start, size, also), find_line_end_scalar(start, size, also))
            << "round " << round;
    }
}

TEST(HexFastPaths, PairDecodeAsTable) {
    // count is in pairs, half the number of characters. The size of expected is also the return
    // value: decoding stops at the first pair that is not two digits, and the pairs before it are
    // kept.
    struct Case {
        std::string text;
        std::uint32_t count;
        std::vector<std::uint8_t> expected;
    };
    // Exactly 32 characters, the text of 16 pairs and so of one SSE2 step; the rows below break it
    // at its start and its end and go one pair beyond it.
    const std::string sixteen = "00112233445566778899AABBCCDDEEFF";
    const Case cases[] = {
        {"", 0, {}},
        {"0aF9", 2, {0x0A, 0xF9}},
        {sixteen, 16, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                       0xCC, 0xDD, 0xEE, 0xFF}},
        {sixteen.substr(0, 30) + "fG", 16, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}},
        {"Gf" + sixteen.substr(2), 16, {}},
        {"0/:@`gG" + std::string(25, '0'), 16, {}},  // neighbours of the digit ranges
        {"12" + std::string(1, '\0') + std::string(29, '0'), 16, {0x12}},
        {"12\xb1" + std::string(29, '0'), 16, {0x12}},  // a high byte is no digit
        {sixteen + "1z", 17, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                              0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},  // stops after a whole step
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const Case& c = cases[i];
        const std::vector<std::uint8_t>& expected = c.expected;
        const auto* text = reinterpret_cast<const unsigned char*>(c.text.data());
        for (const bool sse2 : {false, true}) {
            // One byte more than count, all preset to 0xA5, so that a write behind the last
            // decoded pair can be seen.
            std::vector<std::uint8_t> out(c.count + 1, 0xA5);
            const std::uint32_t done = decode_pairs(text, c.count, out.data(), sse2);
            // Without an output buffer the function only counts, and it has to stop at the same
            // pair as when it stores.
            EXPECT_EQ(decode_pairs(text, c.count, nullptr, sse2), done);
            // An assertion that ends the test, since the comparisons below index the buffers by
            // this length.
            ASSERT_EQ(done, expected.size()) << (sse2 ? "sse2" : "scalar");
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
            // Bytes from the bad pair on must be untouched even when the good ones belong to the
            // same SSE2 step. In the row ending in "fG" 15 bytes are stored, and out[15] and
            // out[16] stay 0xA5.
            for (std::size_t k = done; k < out.size(); ++k) EXPECT_EQ(out[k], 0xA5) << k;
            // The checksums' images take the complements of the same pairs.
            std::vector<std::uint8_t> complements(c.count + 1, 0xA5);
            EXPECT_EQ(decode_pair_complements(text, c.count, complements.data(), sse2), done);
            for (std::size_t k = 0; k < done; ++k) EXPECT_EQ(complements[k], 0xFF - expected[k]) << k;
            for (std::size_t k = done; k < out.size(); ++k) EXPECT_EQ(complements[k], 0xA5) << k;
            // The checksums' summing reads the same pairs, adding each
            // complement to its lane, from any lane on.
            for (std::uint32_t first_lane = 0; first_lane < 4; ++first_lane) {
                // The lanes start at 1 to 4 instead of zero, which shows that the function adds to
                // them. For bytes 0A F9 from lane 3 on, lane 3 grows by 0xF5 to 0xF9 and lane 0 by
                // 0x06 to 7.
                std::uint32_t lanes[4] = {1, 2, 3, 4}, expected_lanes[4] = {1, 2, 3, 4};
                for (std::size_t k = 0; k < expected.size(); ++k)
                    expected_lanes[(first_lane + k) % 4] += 0xFFu - expected[k];
                EXPECT_EQ(add_complements_to_lanes(text, c.count, lanes, first_lane, sse2), done);
                EXPECT_TRUE(std::equal(lanes, lanes + 4, expected_lanes)) << "from lane " << first_lane;
                // Summing may keep the complements as it goes.
                std::vector<std::uint8_t> kept(c.count + 1, 0xA5);
                // The second call adds the same values to lanes again, so the lanes are not
                // compared after it. What counts is the return value and the kept bytes, with
                // those past the end still at 0xA5.
                EXPECT_EQ(add_complements_to_lanes(text, c.count, lanes, first_lane, sse2, kept.data()), done);
                EXPECT_EQ(kept, complements) << "from lane " << first_lane;
            }
        }
    }
}

TEST(HexFastPaths, PairDecodePathsAgree) {
    std::mt19937 random(99);
    static const char digits[] = "0123456789abcdefABCDEF";
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t count = random() % 40;
        std::string text(2 * count, '0');
        for (char& c : text) c = digits[random() % 22];
        if (count > 0 && random() % 2) text[random() % text.size()] = static_cast<char>(random());
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        std::vector<std::uint8_t> scalar(count + 1, 0xA5), sse2(count + 1, 0xA5);
        ASSERT_EQ(decode_pairs_sse2(bytes, count, sse2.data()),
                  decode_pairs_scalar(bytes, count, scalar.data()))
            << "round " << round;
        ASSERT_EQ(sse2, scalar) << "round " << round;
        std::vector<std::uint8_t> scalar_complements(count + 1, 0xA5), sse2_complements(count + 1, 0xA5);
        ASSERT_EQ(decode_pair_complements_sse2(bytes, count, sse2_complements.data()),
                  decode_pair_complements_scalar(bytes, count, scalar_complements.data()))
            << "round " << round;
        ASSERT_EQ(sse2_complements, scalar_complements) << "round " << round;
        // Summed on the way: the same values, and their sum on both paths.
        for (const bool use_sse2 : {false, true}) {
            std::vector<std::uint8_t> summed(count + 1, 0xA5);
            std::uint32_t sum = 7;
            const std::uint32_t done = use_sse2 ? decode_pairs_summed_sse2(bytes, count, summed.data(), sum)
                                                : decode_pairs_summed_scalar(bytes, count, summed.data(), sum);
            ASSERT_EQ(summed, scalar) << "round " << round;
            ASSERT_EQ(sum, std::accumulate(scalar.begin(), scalar.begin() + done, 7u)) << "round " << round;
        }
    }
}

TEST(HexFastPaths, PairSumPathsAgree) {
    std::mt19937 random(2718);
    static const char digits[] = "0123456789abcdefABCDEF";
    for (int round = 0; round < 5000; ++round) {
        // Mostly record lengths; now and then past the 2048 pairs after
        // which the SSE2 path empties its 16-bit fields.
        const std::uint32_t count = round % 50 == 0 ? random() % 6000 : random() % 300;
        std::string text(2 * count, '0');
        // Every seventh round starts as all f, the largest digit, where each pair is 0xFF and its
        // complement 0; the other rounds mix digits of both cases.
        for (char& c : text) c = round % 7 == 0 ? 'f' : digits[random() % 22];
        if (count > 0 && random() % 2) text[random() % text.size()] = static_cast<char>(random());
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        // The lane of the first pair is random, so the lanes of an SSE2 step are not always in
        // line with the start of the text.
        const std::uint32_t first_lane = random() % 4;
        std::uint32_t scalar[4] = {0, 0, 0, 0}, sse2[4] = {0, 0, 0, 0};
        std::vector<std::uint8_t> scalar_kept(count + 1, 0xA5), sse2_kept(count + 1, 0xA5);
        ASSERT_EQ(add_complements_to_lanes_sse2(bytes, count, sse2, first_lane, sse2_kept.data()),
                  add_complements_to_lanes_scalar(bytes, count, scalar, first_lane, scalar_kept.data()))
            << "round " << round;
        ASSERT_TRUE(std::equal(sse2, sse2 + 4, scalar)) << "round " << round;
        ASSERT_EQ(sse2_kept, scalar_kept) << "round " << round;
    }
}

TEST(HexFastPaths, PairEncodeAsTable) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // Bytes on both sides of the step from '9' to 'A', in either digit, and
    // counts around the 16 bytes of one SSE2 step.
    const std::vector<std::uint8_t> step = {0x09, 0x0A, 0x90, 0xA0, 0x99, 0xAA, 0x9A, 0xA9,
                                            0x00, 0xFF, 0x0F, 0xF0, 0x12, 0x34, 0xCD, 0xEF};
    const std::string step_digits = "090A90A099AA9AA900FF0FF01234CDEF";
    // 17 bytes leave a single one behind the first 16-byte step. The vector below adds 16 more, so
    // its values are met again from an odd position.
    std::vector<std::uint8_t> seventeen = step;
    seventeen.push_back(0xB7);
    std::vector<std::uint8_t> thirty_three = seventeen;
    thirty_three.insert(thirty_three.end(), step.begin(), step.end());
    const Case cases[] = {
        {{}, ""},
        {{0x5C}, "5C"},
        {{0x00, 0xFF}, "00FF"},
        {{step.begin(), step.end() - 1}, step_digits.substr(0, 30)},
        {step, step_digits},
        {seventeen, step_digits + "B7"},
        {thirty_three, step_digits + "B7" + step_digits},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const Case& c = cases[i];
        // encode_pairs returns the plain sum of the bytes it encodes, so the expected value is
        // added up here independently of both paths.
        std::uint32_t sum = 0;
        for (const std::uint8_t byte : c.bytes) sum += byte;
        for (const bool sse2 : {false, true}) {
            // One character longer than the digits: the '#' must survive, so neither path writes a
            // terminator or the rest of a step.
            std::string out(c.expected.size() + 1, '#');
            const auto count = static_cast<std::uint32_t>(c.bytes.size());
            EXPECT_EQ(encode_pairs(c.bytes.data(), count, out.data(), sse2), sum)
                << (sse2 ? "sse2" : "scalar");
            EXPECT_EQ(out, c.expected + "#") << (sse2 ? "sse2" : "scalar");
        }
    }
}

TEST(HexFastPaths, PairEncodePathsAgree) {
    std::mt19937 random(4242);
    for (int round = 0; round < 20000; ++round) {
        // 0 to 69 bytes, from nothing up to four full steps of 16 with up to five bytes left.
        const std::uint32_t count = random() % 70;
        std::vector<std::uint8_t> bytes(count);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
        std::string scalar(2 * count + 1, '#'), sse2(2 * count + 1, '#');
        ASSERT_EQ(encode_pairs_sse2(bytes.data(), count, sse2.data()),
                  encode_pairs_scalar(bytes.data(), count, scalar.data()))
            << "round " << round;
        ASSERT_EQ(sse2, scalar) << "round " << round;
    }
}

// Runs of full records where some are all fill, on both line ends and load
// offsets up to the end of a segment; the scalar run is record by record.
// The run of every record leaves none out.
TEST(HexFastPaths, FullRecordRunPathsAgree) {
    std::mt19937 random(1616);
    const LineEnd line_ends[] = {{"\n", 1}, {"\r\n", 2}};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t records = 1 + random() % 40;
        const std::uint8_t fill = random() % 2 ? 0xFF : static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> bytes(16 * records);
        for (std::uint8_t& byte : bytes) byte = random() % 3 ? static_cast<std::uint8_t>(random()) : fill;
        for (std::size_t record = 0; record < records; ++record)
            if (random() % 4 == 0) std::fill_n(bytes.begin() + 16 * record, 16, fill);
        const auto load_offset = static_cast<std::uint16_t>(random() % (0x10000 - 16 * (records - 1)));
        const LineEnd line_end = line_ends[random() % 2];
        std::string scalar(records * longest_written_line + 1, '#'), sse2 = scalar;
        const std::size_t scalar_length =
            format_full_records_scalar(scalar.data(), load_offset, bytes.data(), records, fill, line_end);
        ASSERT_EQ(format_full_records_sse2(sse2.data(), load_offset, bytes.data(), records, fill, line_end),
                  scalar_length)
            << "round " << round;
        ASSERT_EQ(sse2, scalar) << "round " << round;
        // The scalar run is the per-record reference itself.
        std::string expected;
        for (std::size_t record = 0; record < records; ++record) {
            const std::uint8_t* data = bytes.data() + 16 * record;
            if (std::all_of(data, data + 16, [&](std::uint8_t byte) { return byte == fill; })) continue;
            char line[longest_written_line];
            const auto offset = static_cast<std::uint16_t>(load_offset + 16 * record);
            expected.append(line, format_data_record(line, offset, data, 16, line_end, false));
        }
        ASSERT_EQ(scalar.substr(0, scalar_length), expected) << "round " << round;
        // Every record, fill or not, on both paths.
        std::string every;
        for (std::size_t record = 0; record < records; ++record) {
            char line[longest_written_line];
            const auto offset = static_cast<std::uint16_t>(load_offset + 16 * record);
            every.append(line, format_data_record(line, offset, bytes.data() + 16 * record, 16, line_end, false));
        }
        for (const bool use_sse2 : {false, true}) {
            std::string all(records * longest_written_line, '#');
            all.resize(format_every_full_record(all.data(), load_offset, bytes.data(), records, line_end, use_sse2));
            ASSERT_EQ(all, every) << "round " << round << (use_sse2 ? " SSE2" : " scalar");
        }
    }
}

// HEX text with valid and broken records, long lines, CR LF and Ctrl-Z.
std::string random_hex(std::mt19937& random) {
    // Only the first character of an entry is inserted, as the call below passes length 1. "\r\n"
    // therefore gives a lone CR, and both the empty entry and "\0" give a zero byte.
    static const char pieces[][8] = {"\r\n", "\n", "\r", "\x1a", "G", "", "\0"};
    std::string text;
    for (int line = static_cast<int>(random() % 60); line > 0; --line) {
        // Two thirds of the lines have 16 data bytes, the rest 0 to 255.
        const unsigned count = random() % 3 == 0 ? random() % 256 : 16;
        char header[16];
        // The type is 0 for most lines; about one in eight gets a random type from 0 to 5, which
        // mixes in end, base and start-address records.
        std::snprintf(header, sizeof header, ":%02X%04X%02X", count, static_cast<unsigned>(random() % 0x10000),
                      random() % 8 == 0 ? static_cast<unsigned>(random() % 6) : 0u);
        text += header;
        // One pair more than the count, in the place of the checksum. It is random like the data,
        // so the checksum seldom fits. The pairs are lower-case while the header is upper-case.
        for (unsigned i = 0; i < count + 1; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(random() % 256));
            text += pair;
        }
        if (random() % 10 == 0) text.insert(text.size() - random() % 40, pieces[random() % 7], 1);
        text += random() % 4 == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST(HexFastPaths, ImageReaderAndChecksumPathsAgree) {
    std::mt19937 random(5150);
    // Other builds' suites may run at the same time: a file of its own.
    const std::string path = ::testing::TempDir() + "tarvek-fast-paths-" +
                             std::to_string(std::random_device{}()) + ".hex";
    constexpr std::uint32_t window = 0x10000;
    for (int round = 0; round < 150; ++round) {
        const std::string text = random_hex(random);
        // Binary mode, so that the line ends, Ctrl-Z and zero bytes reach the file as generated.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        const std::uint32_t first = random() % 2 ? 0 : random() % window;
        // The arrays are indexed by the scalar flag: element 1 holds the result of the scalar
        // path, element 0 that of the path used when scalar is not forced.
        std::vector<std::uint8_t> images[2];
        ImageReadResult results[2];
        RangeSums sums[2];
        for (const bool scalar : {true, false}) {
            // The setting stays in force for the calls after it and is not tied to one read, so it
            // has to be set before read_image and range_sums.
            force_scalar_paths(scalar);
            // One byte for each address from first to the end of the window. Both images start
            // with the same 0xA5, so bytes the reader leaves alone compare equal only if both
            // paths left them alone.
            images[scalar].assign(window - first, 0xA5);
            results[scalar] = read_image(path.c_str(), images[scalar].data(), first, window - 1);
            // Blocks past the first one hold data where base records moved it.
            sums[scalar] = range_sums(path.c_str(), first, 0x3FFFFF);
        }
        // Puts the switch back so that later tests in the same process do not run with the scalar
        // paths forced.
        force_scalar_paths(false);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(results[0].code, results[1].code);
        EXPECT_EQ(results[0].lowest, results[1].lowest);
        EXPECT_EQ(results[0].highest, results[1].highest);
        EXPECT_EQ(images[0], images[1]);
        EXPECT_EQ(sums[0].byte_sum, sums[1].byte_sum);
        EXPECT_EQ(sums[0].word_sum, sums[1].word_sum);
        // The checks above do not end the test by themselves. Leaving the loop here stops after
        // the first bad round and still reaches the removal of the file.
        if (HasFailure()) break;
    }
    std::remove(path.c_str());
}

// Images with fill, unaligned starts, segment ends and the top of the
// address space, appended to files that leave bases in force or end
// mid-line: the same file from both paths.
TEST(HexFastPaths, ImageWriterPathsAgree) {
    std::mt19937 random(2718);
    const std::string path = ::testing::TempDir() + "tarvek-fast-paths-writer-" +
                             std::to_string(std::random_device{}()) + ".hex";
    const char* const existing[] = {"", ":020000041234B4\n", ":020000021000EC\n", "; no line break"};
    for (int round = 0; round < 200; ++round) {
        // length is the distance from the first to the last address, so the image has length + 1
        // bytes. Every twentieth round may reach 200000, enough to span several 64 KiB segments.
        const std::uint32_t length = 1 + random() % (round % 20 == 0 ? 200000 : 3000);
        std::uint32_t start = 0;
        switch (random() % 3) {
            case 0: start = static_cast<std::uint32_t>(random()); break;
            // Starts within the last 5000 addresses, so that the image can end at 0xFFFFFFFF
            // itself.
            case 1: start = 0xFFFFFFFFu - random() % 5000; break;
            default:  // just below the end of a segment
                start = static_cast<std::uint32_t>(random() % 0x10000) << 16 | (0x10000 - random() % 600);
                break;
        }
        // Moves the image down where its last address would pass 0xFFFFFFFF: with length 100 the
        // highest start is 0xFFFFFF9B. start + length below then cannot wrap.
        if (start > 0xFFFFFFFFu - length) start = 0xFFFFFFFFu - length;
        const std::uint8_t fill = random() % 2 ? 0xFF : static_cast<std::uint8_t>(random());
        // The addition is done in std::size_t. All bytes begin as fill, and the loop below
        // replaces about two thirds of them.
        std::vector<std::uint8_t> bytes(std::size_t{length} + 1, fill);
        for (std::uint8_t& byte : bytes)
            if (random() % 3) byte = static_cast<std::uint8_t>(random());
        const std::string before = existing[random() % std::size(existing)];
        std::string written[2];
        for (const bool scalar : {true, false}) {
            // The file is created anew for each path, because append_image adds to what is there
            // and the second run must meet the same beginning as the first.
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(before.data(), 1, before.size(), out);
            std::fclose(out);
            force_scalar_paths(scalar);
            // The end address is inclusive, which is why start + length is passed for a buffer of
            // length + 1 bytes.
            EXPECT_TRUE(append_image(path.c_str(), bytes.data(), start, start + length, fill));
            std::FILE* in = std::fopen(path.c_str(), "rb");
            ASSERT_NE(in, nullptr);
            char chunk[4096];
            // Reads the file back in blocks until nothing more comes, so its size need not be
            // known; the last block may be a short one.
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
                written[scalar].append(chunk, got);
            std::fclose(in);
        }
        force_scalar_paths(false);
        ASSERT_EQ(written[0], written[1]) << "round " << round;
    }
    std::remove(path.c_str());
}

}  // namespace
