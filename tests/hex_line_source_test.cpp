// The block line source against a model of fgets with 2048 characters,
// for both ways of reading, many texts and read sizes down to one byte, on
// the scalar and on the processor's own search path.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hexfile/fast_paths.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"

namespace {

using tarvek::hexfile::File;
using tarvek::hexfile::LineEnds;
using tarvek::hexfile::LineSource;
using tarvek::hexfile::Piece;

// What a text-mode stream of the Windows C runtime hands out for these
// bytes: CR LF becomes LF, other CRs stay, Ctrl-Z ends the text.
std::string as_text_mode(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1a') break;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

// fgets into a buffer of 2048: pieces of at most 2047 characters, each
// ending after its line break.
std::vector<std::string> fgets_pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        while (at + length < text.size() && length < 2047) {
            ++length;
            if (text[at + length - 1] == '\n') break;
        }
        pieces.push_back(text.substr(at, length));
        at += length;
    }
    return pieces;
}

std::vector<std::string> source_pieces(const std::string& path, LineEnds line_ends,
                                       std::size_t block, std::uint64_t limit = LineSource::no_limit) {
    File file = File::for_reading(path.c_str());
    EXPECT_TRUE(file.is_open());
    LineSource lines(file, line_ends, limit, block);
    std::vector<std::string> pieces;
    Piece piece{};
    while (lines.next(piece)) pieces.emplace_back(piece.text, piece.length);
    EXPECT_FALSE(lines.failed());
    return pieces;
}

std::string random_text(std::mt19937& random) {
    static const char alphabet[] = {'\r', '\n', '\r', '\n', ':', '0', 'A', '\x1a', '\0', 'z'};
    std::string text;
    const int stretches = static_cast<int>(random() % 20);
    for (int i = 0; i < stretches; ++i) {
        const unsigned kind = random() % 6;
        if (kind == 0) {
            text += std::string(2040 + random() % 20, 'L');  // around the piece limit
        } else if (kind == 1) {
            text += std::string(4000 + random() % 200, 'M');
        } else {
            for (unsigned n = random() % 30; n > 0; --n) {
                char c = alphabet[random() % sizeof alphabet];
                if (c == '\x1a' && random() % 8 != 0) c = 'y';
                text += c;
            }
        }
    }
    return text;
}

// The parameter: whether the scalar paths are forced.
class HexLineSource : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { tarvek::hexfile::force_scalar_paths(GetParam()); }
    void TearDown() override { tarvek::hexfile::force_scalar_paths(false); }
};

TEST_P(HexLineSource, MatchesFgetsModel) {
    std::mt19937 random(1234);
    // The two paths, and other builds' suites, may run at the same time: a file each.
    const std::string path = ::testing::TempDir() + "tarvek-line-source-" +
                             std::to_string(std::random_device{}()) + ".txt";
    const std::size_t blocks[] = {1, 2, 3, 7, 64, 2047, 2048, 4096, LineSource::default_block_size};
    for (int round = 0; round < 200; ++round) {
        std::string bytes = random_text(random);
        if (round == 0) bytes = "";
        if (round == 1) bytes = "\r";
        if (round == 2) bytes = "a\r\r\n\r";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        for (const std::size_t block : blocks) {
            // Tiny reads move the unfinished piece each time: keep them to short texts.
            if (block < 64 && bytes.size() > 6000) continue;
            SCOPED_TRACE("round " + std::to_string(round) + " block " + std::to_string(block));
            EXPECT_EQ(source_pieces(path, LineEnds::bytes, block), fgets_pieces(bytes));
            EXPECT_EQ(source_pieces(path, LineEnds::text_mode, block),
                      fgets_pieces(as_text_mode(bytes)));
            if (HasFailure()) return;
        }
        // A byte limit reads that many bytes of the file and no more.
        const std::size_t limit = bytes.size() / 2;
        EXPECT_EQ(source_pieces(path, LineEnds::bytes, 5, limit),
                  fgets_pieces(bytes.substr(0, limit)));
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, HexLineSource, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Scalar" : "Processor";
                         });

}  // namespace
