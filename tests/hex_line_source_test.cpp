// The block line source against a model of fgets with 2048 characters,
// for both ways of reading, many texts and read sizes down to one byte, on
// the scalar and on the processor's own search path; and the byte-order
// mark that a file may begin with.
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

const std::string byte_order_mark = "\xEF\xBB\xBF";

// The text that follows a UTF-8 byte-order mark at the very start; the
// bytes as they are when there is none.
std::string after_byte_order_mark(const std::string& bytes) {
    return bytes.compare(0, 3, byte_order_mark) == 0 ? bytes.substr(3) : bytes;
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
        // Marks before long lines, line breaks, a Ctrl-Z; a part of one stays text.
        if (round % 7 == 3) bytes = byte_order_mark + bytes;
        if (round % 7 == 4) bytes = byte_order_mark.substr(0, 2) + bytes;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        for (const std::size_t block : blocks) {
            // Tiny reads move the unfinished piece each time: keep them to short texts.
            if (block < 64 && bytes.size() > 6000) continue;
            SCOPED_TRACE("round " + std::to_string(round) + " block " + std::to_string(block));
            const std::string text = after_byte_order_mark(bytes);
            EXPECT_EQ(source_pieces(path, LineEnds::bytes, block), fgets_pieces(text));
            EXPECT_EQ(source_pieces(path, LineEnds::text_mode, block), fgets_pieces(as_text_mode(text)));
            if (HasFailure()) return;
        }
        // A byte limit reads that many bytes of the file and no more.
        const std::size_t limit = bytes.size() / 2;
        EXPECT_EQ(source_pieces(path, LineEnds::bytes, 5, limit),
                  fgets_pieces(after_byte_order_mark(bytes.substr(0, limit))));
    }
    std::remove(path.c_str());
}

// Only a mark at the file's very start goes, whatever the read size, and
// pieces count from after it: their offsets in the file, and reading again
// from the start or from the first piece, as the checksums' later passes do.
TEST_P(HexLineSource, ByteOrderMarkAtTheStartOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> pieces;  // read as bytes; text mode drops a final CR
        std::uint64_t first_start;        // where the first piece lies in the file
    };
    const std::string& mark = byte_order_mark;
    const Case cases[] = {
        {"before the first record", mark + ":00000001FF\n", {":00000001FF\n"}, 3},
        {"before a CR LF line", mark + ":0\r\n:1\n", {":0\r\n", ":1\n"}, 3},
        {"alone", mark, {}, 0},
        {"before a line break", mark + "\n", {"\n"}, 3},
        {"the piece limit counts from after it", mark + std::string(2047, 'x') + "\n",
         {std::string(2047, 'x'), "\n"}, 3},
        {"a second one stays", mark + mark + ":\n", {mark + ":\n"}, 3},
        {"on the second line it stays", "\n" + mark + ":\n", {"\n", mark + ":\n"}, 0},
        {"its first two bytes stay", "\xEF\xBB:\n", {"\xEF\xBB:\n"}, 0},
        {"its first two bytes alone stay", "\xEF\xBB", {"\xEF\xBB"}, 0},
        {"its bytes in another order stay", "\xBB\xEF\xBF\n", {"\xBB\xEF\xBF\n"}, 0},
    };
    const std::string path = ::testing::TempDir() + "tarvek-line-source-mark-" +
                             std::to_string(std::random_device{}()) + ".txt";
    for (const Case& row : cases) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(row.bytes.data(), 1, row.bytes.size(), out);
        std::fclose(out);
        for (const LineEnds line_ends : {LineEnds::bytes, LineEnds::text_mode}) {
            std::vector<std::string> expected = row.pieces;
            if (line_ends == LineEnds::text_mode)
                for (std::string& piece : expected) piece = as_text_mode(piece);
            for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                                            LineSource::default_block_size}) {
                SCOPED_TRACE(std::string(row.what) + (line_ends == LineEnds::bytes ? ", bytes" : ", text mode") +
                             ", block " + std::to_string(block));
                File file = File::for_reading(path.c_str());
                ASSERT_TRUE(file.is_open());
                LineSource lines(file, line_ends, LineSource::no_limit, block);
                std::vector<std::string> pieces;
                std::uint64_t first_start = 0;
                Piece piece{};
                while (lines.next(piece)) {
                    if (pieces.empty()) first_start = lines.piece_start();
                    pieces.emplace_back(piece.text, piece.length);
                }
                EXPECT_EQ(pieces, expected);
                EXPECT_EQ(first_start, row.first_start);
                // Again from the start, then from where the first piece lies.
                for (const std::uint64_t from : {std::uint64_t{0}, row.first_start}) {
                    ASSERT_TRUE(file.seek(static_cast<std::int64_t>(from)));
                    lines.restart(LineSource::no_limit, from);
                    std::vector<std::string> again;
                    while (lines.next(piece)) again.emplace_back(piece.text, piece.length);
                    EXPECT_EQ(again, expected) << "from " << from;
                }
            }
        }
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, HexLineSource, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Scalar" : "Processor";
                         });

}  // namespace
