// The appending pass that learns only the bases against the full record
// walk: on the same bytes both must leave the same bases, End Of File
// record, line state and Ctrl-Z, for both ways of reading and any block size.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "hexfile/base_walk.h"
#include "hexfile/file.h"
#include "hexfile/line_source.h"
#include "hexfile/record_walk.h"

namespace {

using namespace tarvek::hexfile;

// Everything of a walk that the appending writer goes on.
struct WalkOutcome {
    // What the walk itself returned; the other fields are read after it from the state and the
    // line source.
    bool read;
    AddressState state;
    bool at_line_start;
    bool ended_at_ctrl_z;
    // Compared even when ended_at_ctrl_z is false, so both walks must then leave the same value
    // here too.
    std::uint64_t ctrl_z_offset;

    // AddressState is compared field by field. A field added there or to WalkOutcome must be added
    // here and to the printing below, or a difference in it goes unnoticed.
    bool operator==(const WalkOutcome& other) const {
        return read == other.read && state.upper_linear_base == other.state.upper_linear_base &&
               state.segment_base == other.state.segment_base &&
               state.end_of_file == other.state.end_of_file && at_line_start == other.at_line_start &&
               ended_at_ctrl_z == other.ended_at_ctrl_z && ctrl_z_offset == other.ctrl_z_offset;
    }
};

// GoogleTest finds this operator by argument-dependent lookup and prints both outcomes with it
// when EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const WalkOutcome& outcome) {
    return out << "read " << outcome.read << " linear " << outcome.state.upper_linear_base << " segment "
               << outcome.state.segment_base << " end " << outcome.state.end_of_file << " line start "
               << outcome.at_line_start << " ctrl-z " << outcome.ended_at_ctrl_z << " at "
               << outcome.ctrl_z_offset;
}

// Opens the file anew and starts from a fresh AddressState for each call, so nothing of one walk
// carries over into the next.
template <class Walk>
WalkOutcome walk_file(const std::string& path, LineEnds line_ends, std::size_t block, Walk&& walk) {
    File file = File::for_reading(path.c_str());
    // EXPECT, not ASSERT: the ASSERT macros return without a value, which a function returning
    // WalkOutcome cannot do.
    EXPECT_TRUE(file.is_open());
    const std::int64_t size = file.size();
    LineSource lines(file, line_ends, static_cast<std::uint64_t>(size), block);
    AddressState state;
    // The walk has to finish before the return line asks the source where it stopped.
    const bool read = walk(lines, state);
    return {read, state, lines.at_line_start(), lines.ended_at_ctrl_z(), lines.ctrl_z_offset()};
}

// The callback for data records does nothing, since only the state left at the end is compared.
WalkOutcome full_walk(const std::string& path, LineEnds line_ends, std::size_t block) {
    return walk_file(path, line_ends, block, [](LineSource& lines, AddressState& state) {
        return walk_records(lines, state, [](const Piece&, const RecordHeader&, std::uint32_t) {});
    });
}

WalkOutcome lean_walk(const std::string& path, LineEnds line_ends, std::size_t block) {
    return walk_file(path, line_ends, block,
                     [](LineSource& lines, AddressState& state) { return walk_bases(lines, state); });
}

// Binary mode keeps CR, LF and Ctrl-Z on disk exactly as given; a text stream could translate them
// on some platforms.
void write_file(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// Makes six comparisons per input, two ways of reading times three block sizes. The file is left
// at path for the calling test to remove.
void expect_same_walks(const std::string& path, const std::string& bytes, const std::string& what) {
    write_file(path, bytes);
    // A block of 7 bytes is shorter than any whole record: the 15 characters of ":020000040800F2"
    // at the file's start are spread over three blocks.
    for (const LineEnds line_ends : {LineEnds::bytes, LineEnds::text_mode})
        for (const std::size_t block : {std::size_t{7}, std::size_t{2048}, LineSource::default_block_size}) {
            SCOPED_TRACE(what + (line_ends == LineEnds::text_mode ? " text mode" : " bytes") +
                         " block " + std::to_string(block));
            EXPECT_EQ(lean_walk(path, line_ends, block), full_walk(path, line_ends, block));
        }
}

TEST(HexBaseWalk, AgreesWithTheRecordWalkOnCases) {
    const std::string path = ::testing::TempDir() + "tarvek-base-walk.hex";
    const struct {
        const char* bytes;
        const char* what;
    } cases[] = {
        {"", "an empty file"},
        {":020000040800F2\n:0400000012345678E8\n", "a linear base, no End Of File"},
        {":020000021000EC\n:020000040001F9\r\n:00000001FF\n:020000040002F8\n", "bases stop at End Of File"},
        {":02000004ab00cd\n:02000002beef00\n", "lower-case base values"},
        {":0200000G0800F2\n:02000004080\n:020000040Z00F2\n", "bad header, short and bad bases"},
        {":0000000AFF\n:000000F1FF\n:00000011FF\n:00000001", "types spelt near 01, End Of File unfinished"},
        {":00000001FF\x1a:020000040800F2\n", "a Ctrl-Z after End Of File"},
        {":020000040800F2\n\x1a", "a final Ctrl-Z"},
        {":020000040800F2\x1a:020000040900F1\n", "a Ctrl-Z mid-line"},
        {"x:020000040800F2\n :00000001FF\n\0:00000001FF\n", "no start code at the line's start"},
        {":020000040800F2\r:00000001FF\r\n:020000040900F1", "a lone CR and no final line break"},
    };
    for (const auto& row : cases) expect_same_walks(path, row.bytes, row.what);
    // A line longer than a piece: its later pieces start mid-line.
    expect_same_walks(path, ":10" + std::string(2040, '0') + ":020000040800F2\n", "a base behind a long line");
    // The 2047 filler characters put the record's colon at offset 2047 of the line.
    expect_same_walks(path, std::string(2047, 'x') + ":00000001FF\n", "End Of File at a piece's start");
    std::remove(path.c_str());
}

// Lines of records of every type, whole or damaged, with the line breaks
// and Ctrl-Z of both ways of reading.
std::string random_file(std::mt19937& random) {
    // Fragments are joined with nothing between them, so a cut one may be continued by the next:
    // ":020000040" followed by "0" gains another base digit.
    static const char* const fragments[] = {
        ":10000000000102030405060708090A0B0C0D0E0F78", ":020000040800F2", ":020000021000EC",
        ":00000001FF", ":0400000508000100EE", ":0400000300001000E9", ":02000004ffffFC", ":02000002",
        ":0200000", ":0X000004", ":00000001", ":020000040", ":", "0", "1", "2", "4", "\r", "\n", "\r\n",
        "\x1a", "zz"};
    std::string text;
    // From 0 to 39 rounds; with 0 the file is empty.
    for (unsigned lines = random() % 40; lines > 0; --lines) {
        for (unsigned n = 1 + random() % 3; n > 0; --n) {
            const char* fragment = fragments[random() % (sizeof fragments / sizeof fragments[0])];
            // Drops three of four Ctrl-Z picks, since one that ends the walk keeps all after it
            // from being compared. A dropped pick still uses up its turn, so a round may add no
            // fragment.
            if (fragment[0] == '\x1a' && random() % 4 != 0) continue;
            text += fragment;
        }
        // About one round in twenty adds 2000 to 2099 characters, a span around 2047, so that some
        // lines outgrow a piece and some just miss it.
        if (random() % 20 == 0) text += std::string(2000 + random() % 100, 'F');
        // Half of the rounds add no break here, so their text runs on into the next round's; the
        // others end in LF or CR LF with equal chance.
        if (random() % 2 == 0) text += random() % 2 ? "\n" : "\r\n";
    }
    return text;
}

TEST(HexBaseWalk, AgreesWithTheRecordWalkOnRandomFiles) {
    const std::string path = ::testing::TempDir() + "tarvek-base-walk-random.hex";
    // The fixed seed, used without a library distribution, gives the same files on every platform.
    // All rounds draw from one generator, so repeating round N means generating those before it.
    std::mt19937 random(2026);
    // HasFailure also counts EXPECT failures, so the loop stops after the first round that
    // differs, once its six comparisons are done.
    for (int round = 0; round < 300 && !HasFailure(); ++round)
        expect_same_walks(path, random_file(random), "round " + std::to_string(round));
    std::remove(path.c_str());
}

}  // namespace
