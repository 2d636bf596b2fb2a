// The SSE2 search, pair decode and pair sums against the scalar ones they
// stand in for, and the whole image reader and checksums run on both paths
// over the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hexfile/checksum.h"
#include "hexfile/fast_paths.h"
#include "hexfile/pair_decode.h"
#include "hexfile/reader.h"
#include "hexfile/text_search.h"

namespace {

using namespace tarvek::hexfile;

constexpr char ctrl_z = 0x1A;

long found_at(char* data, char* found) { return found ? static_cast<long>(found - data) : -1; }

TEST(HexFastPaths, LineEndSearchAsTable) {
    struct Case {
        std::string text;
        char also;
        long expected;
    };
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
    static const char alphabet[] = {'\n', '\x1a', '\r', '\0', 'A', '\x0b', '\x9a', '\x8a'};
    std::vector<char> data(256);
    for (int round = 0; round < 20000; ++round) {
        for (char& c : data) c = 'x';
        for (unsigned n = random() % 3; n > 0; --n)
            data[random() % data.size()] = alphabet[random() % sizeof alphabet];
        const std::size_t offset = random() % 17;
        const std::size_t size = random() % (data.size() - offset);
        const char also = random() % 2 ? ctrl_z : '\n';
        char* const start = data.data() + offset;
        ASSERT_EQ(find_line_end_sse2(start, size, also), find_line_end_scalar(start, size, also))
            << "round " << round;
    }
}

TEST(HexFastPaths, PairDecodeAsTable) {
    struct Case {
        std::string text;
        std::uint32_t count;
        std::vector<std::uint8_t> expected;
    };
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
            std::vector<std::uint8_t> out(c.count + 1, 0xA5);
            const std::uint32_t done = decode_pairs(text, c.count, out.data(), sse2);
            EXPECT_EQ(decode_pairs(text, c.count, nullptr, sse2), done);
            ASSERT_EQ(done, expected.size()) << (sse2 ? "sse2" : "scalar");
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
            for (std::size_t k = done; k < out.size(); ++k) EXPECT_EQ(out[k], 0xA5) << k;
            // The checksums' summing reads the same pairs, adding each
            // complement to its lane, from any lane on.
            for (std::uint32_t first_lane = 0; first_lane < 4; ++first_lane) {
                std::uint32_t lanes[4] = {1, 2, 3, 4}, expected_lanes[4] = {1, 2, 3, 4};
                for (std::size_t k = 0; k < expected.size(); ++k)
                    expected_lanes[(first_lane + k) % 4] += 0xFFu - expected[k];
                EXPECT_EQ(add_complements_to_lanes(text, c.count, lanes, first_lane, sse2), done);
                EXPECT_TRUE(std::equal(lanes, lanes + 4, expected_lanes)) << "from lane " << first_lane;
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
        for (char& c : text) c = round % 7 == 0 ? 'f' : digits[random() % 22];
        if (count > 0 && random() % 2) text[random() % text.size()] = static_cast<char>(random());
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::uint32_t first_lane = random() % 4;
        std::uint32_t scalar[4] = {0, 0, 0, 0}, sse2[4] = {0, 0, 0, 0};
        ASSERT_EQ(add_complements_to_lanes_sse2(bytes, count, sse2, first_lane),
                  add_complements_to_lanes_scalar(bytes, count, scalar, first_lane))
            << "round " << round;
        ASSERT_TRUE(std::equal(sse2, sse2 + 4, scalar)) << "round " << round;
    }
}

// HEX text with valid and broken records, long lines, CR LF and Ctrl-Z.
std::string random_hex(std::mt19937& random) {
    static const char pieces[][8] = {"\r\n", "\n", "\r", "\x1a", "G", "", "\0"};
    std::string text;
    for (int line = static_cast<int>(random() % 60); line > 0; --line) {
        const unsigned count = random() % 3 == 0 ? random() % 256 : 16;
        char header[16];
        std::snprintf(header, sizeof header, ":%02X%04X%02X", count, static_cast<unsigned>(random() % 0x10000),
                      random() % 8 == 0 ? static_cast<unsigned>(random() % 6) : 0u);
        text += header;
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
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        const std::uint32_t first = random() % 2 ? 0 : random() % window;
        std::vector<std::uint8_t> images[2];
        ImageReadResult results[2];
        RangeSums sums[2];
        for (const bool scalar : {true, false}) {
            force_scalar_paths(scalar);
            images[scalar].assign(window - first, 0xA5);
            results[scalar] = read_image(path.c_str(), images[scalar].data(), first, window - 1);
            // Blocks past the first one hold data where base records moved it.
            sums[scalar] = range_sums(path.c_str(), first, 0x3FFFFF);
        }
        force_scalar_paths(false);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(results[0].code, results[1].code);
        EXPECT_EQ(results[0].lowest, results[1].lowest);
        EXPECT_EQ(results[0].highest, results[1].highest);
        EXPECT_EQ(images[0], images[1]);
        EXPECT_EQ(sums[0].byte_sum, sums[1].byte_sum);
        EXPECT_EQ(sums[0].word_sum, sums[1].word_sum);
        if (HasFailure()) break;
    }
    std::remove(path.c_str());
}

}  // namespace
