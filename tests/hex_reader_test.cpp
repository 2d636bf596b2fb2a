// readhexfiletobuffer and hexfile_errors through the loaded library, and
// the byte-order mark before a file's first line across every reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/library.h"

namespace {

using tarvek::test::library;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

// Differs from the 0xFFFFFFFF and 0 that a window without data reports, so a test can tell "not
// written" from "no data".
constexpr std::uint32_t untouched = 0xA5A5A5A5;  // lowest/highest before a call
// A stored byte of this same value could not be told from one left alone, so expected bytes in the
// tables should differ from it.
constexpr std::uint8_t background = 0xEE;        // buffer bytes before a call

// What both readers hand back, so that expect_same can compare them field by field. A reader that
// gives up early leaves lowest and highest at their defaults.
struct ReadOutcome {
    std::uint8_t result;
    std::uint32_t lowest = untouched;
    std::uint32_t highest = untouched;
    std::vector<std::uint8_t> buffer;
};

// Both window ends are inclusive, so buffer_size has to be at least last - first + 1 unless the
// window is reversed.
ReadOutcome read_with_library(const std::string& path, std::uint32_t first, std::uint32_t last,
                              std::size_t buffer_size) {
    ReadOutcome outcome{};
    outcome.buffer.assign(buffer_size, background);
    outcome.result = library().readhexfiletobuffer(path.c_str(), outcome.buffer.data(), first,
                                                   last, &outcome.lowest, &outcome.highest);
    return outcome;
}

// The reader as the interface defines it, written plainly with fgets into a
// 2048-character line buffer on a text-mode stream, after a byte-order mark
// that opens the file: the oracle for the library's block reader.
ReadOutcome read_with_fgets(const std::string& path, std::uint32_t first, std::uint32_t last,
                            std::size_t buffer_size) {
    ReadOutcome outcome{};
    outcome.buffer.assign(buffer_size, background);
    if (last < first) return outcome.result = 1, outcome;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return outcome.result = 2, outcome;
    // getc, not fread: under Wine a text stream that fread began no longer
    // ends at a Ctrl-Z for the fgets calls after it.
    const int mark[3] = {std::getc(file), std::getc(file), std::getc(file)};
    if (mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF) std::rewind(file);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    char line[2048];
    auto pair = [&](std::size_t position) -> int {
        const int high = digit(line[position]);
        if (high < 0) return -1;
        const int low = digit(line[position + 1]);
        return low < 0 ? -1 : high * 16 + low;
    };
    std::uint32_t upper = 0, segment = 0, lowest = 0xFFFFFFFF, highest = 0;
    bool end_of_file = false;
    while (!end_of_file && std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] != ':') continue;
        const int count = pair(1);
        if (count < 0) continue;
        const int offset_high = pair(3);
        if (offset_high < 0) continue;
        const int offset_low = pair(5);
        if (offset_low < 0) continue;
        const int type = pair(7);
        if (type < 0) continue;
        if (type == 0) {
            std::uint32_t address = upper * 65536 + segment * 16 + offset_high * 256 + offset_low;
            for (int i = 0; i < count; ++i, ++address) {
                if (address < first || address > last) continue;
                const std::size_t position = 9 + 2 * static_cast<std::size_t>(i);
                if (position >= std::strlen(line)) break;  // the line has ended
                const int value = pair(position);
                if (value < 0) break;
                outcome.buffer[address - first] = static_cast<std::uint8_t>(value);
                if (address < lowest) lowest = address;
                if (address > highest) highest = address;
            }
        } else if (type == 1) {
            end_of_file = true;
        } else if (type == 2 || type == 4) {
            const int high = pair(9);
            if (high < 0) continue;
            const int low = pair(11);
            if (low < 0) continue;
            (type == 2 ? segment : upper) = static_cast<std::uint32_t>(high * 256 + low);
        }
    }
    std::fclose(file);
    outcome.result = lowest > highest ? 3 : 0;
    outcome.lowest = lowest;
    outcome.highest = highest;
    return outcome;
}

// The buffers compare equal only if their sizes match too, so both readers must be run with the
// same buffer_size. A mismatch there prints the label, not the bytes.
void expect_same(const ReadOutcome& got, const ReadOutcome& expected, const std::string& what) {
    EXPECT_EQ(got.result, expected.result) << what;
    EXPECT_EQ(got.lowest, expected.lowest) << what;
    EXPECT_EQ(got.highest, expected.highest) << what;
    EXPECT_TRUE(got.buffer == expected.buffer) << what;
}

// ---- the behaviour of the reader, case by case

struct Stored {
    // Offset into the buffer, that is address minus the window's first address, not the address
    // itself.
    std::uint32_t index;
    std::uint8_t value;
};

// One file text with one window and everything the reader must report for it. Buffer bytes that
// stored does not name must keep the background value.
struct ReaderCase {
    const char* what;
    // A std::string, so that a text can hold zero bytes; such cases pass their length explicitly.
    std::string text;
    std::uint32_t first, last;
    std::uint8_t result;
    // Absolute addresses, unlike the indices in stored; 0xFFFFFFFF and 0 where the window has no
    // data.
    std::uint32_t lowest, highest;
    std::vector<Stored> stored;  // every buffer byte that changes
};

// Fills exactly one piece of a 2048-character line buffer, so text put behind it begins the next
// piece. It must stay above reader_cases, which uses it while being initialised; objects in one
// source file are initialised in order of definition.
const std::string long_junk(2047, 'X');

// A case with a zero byte inside a literal needs the right length beside it: 6 for the garbage, 34
// for the cut record. That second literal is split after \0 because the digits 2 and 3 behind it
// would otherwise join the octal escape.
const ReaderCase reader_cases[] = {
    {"only an End Of File record", ":00000001FF\n", 0, 0xFF, 3, 0xFFFFFFFF, 0, {}},
    {"Extended Linear Address 0001", ":020000040001F9\n:0400100001020304E2\n", 0x10000, 0x1FFFF,
     0, 0x10010, 0x10013, {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}}},
    {"Extended Segment Address 1000", ":020000021000EC\n:0400100001020304E2\n", 0x10000,
     0x1FFFF, 0, 0x10010, 0x10013, {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}}},
    {"both bases add up", ":020000040001F9\n:020000021000EC\n:0400100001020304E2\n", 0x20000,
     0x2FFFF, 0, 0x20010, 0x20013, {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}}},
    {"a record crossing 64 KiB does not wrap its offset", ":04FFFE00A1A2A3A475\n", 0xFFF0,
     0x1000F, 0, 0xFFFE, 0x10001, {{0xE, 0xA1}, {0xF, 0xA2}, {0x10, 0xA3}, {0x11, 0xA4}}},
    {"addresses wrap through 0", ":02000004FFFFFC\n:04FFFE00A1A2A3A475\n", 0, 0xF, 0, 0, 1,
     {{0, 0xA3}, {1, 0xA4}}},
    {"nothing after End Of File", ":0100000011EE\n:00000001FF\n:0100010022DC\n", 0, 0xF, 0, 0,
     0, {{0, 0x11}}},
    {"lines that are not records", "\n \n :0100000011EE\nx:0100000011EE\n;comment\n:0100020033CA\n",
     0, 0xF, 0, 2, 2, {{2, 0x33}}},
    {"lower-case digits", ":02000004000afa\n:02000000abcd86\n", 0xA0000, 0xA000F, 0, 0xA0000,
     0xA0001, {{0, 0xAB}, {1, 0xCD}}},
    {"a wrong checksum does not matter", ":020000001234FF\n", 0, 3, 0, 0, 1, {{0, 0x12}, {1, 0x34}}},
    {"invalid third pair inside the window ends the record",
     ":040000001122ZZ44\n:0100100055xx\n", 0, 0x1F, 0, 0, 0x10,
     {{0, 0x11}, {1, 0x22}, {0x10, 0x55}}},
    {"invalid pair at the window's start",
     ":040000001122ZZ44\n", 2, 3, 3, 0xFFFFFFFF, 0, {}},
    {"invalid pair outside the window is not read", ":04000000AABBZZDD00\n", 3, 0xF, 0, 3, 3,
     {{0, 0xDD}}},
    {"byte count beyond the line takes the checksum and ends there", ":08000000010203047F\n", 0,
     0xF, 0, 0, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0x7F}}},
    {"byte count beyond the line without line break", ":0800000001020304", 0, 0xF, 0, 0, 3,
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    {"invalid byte count", ":0G00000011EE\n", 0, 0xF, 3, 0xFFFFFFFF, 0, {}},
    {"invalid load offset", ":01000Z0011EE\n", 0, 0xF, 3, 0xFFFFFFFF, 0, {}},
    {"invalid type", ":010000 011EE\n", 0, 0xF, 3, 0xFFFFFFFF, 0, {}},
    {"base with an invalid value stays",
     ":020000040001F9\n:0200000400G1F9\n:0100000011EE\n", 0x10000, 0x1000F, 0, 0x10000, 0x10000,
     {{0, 0x11}}},
    {"a truncated base record stays too", ":020000040001F9\n:0200000400\n:0100000011EE\n",
     0x10000, 0x1000F, 0, 0x10000, 0x10000, {{0, 0x11}}},
    {"byte count 00 stores nothing", ":00000000FF\n", 0, 0xF, 3, 0xFFFFFFFF, 0, {}},
    {"types 03, 05 and others pass over", ":0400000300001234B3\n:0400000508000000EF\n"
     ":02000006AABB00\n:0100000011EE\n", 0, 0xF, 0, 0, 0, {{0, 0x11}}},
    {"the last record wins", ":020000001122CB\n:010001003399\n", 0, 3, 0, 0, 1,
     {{0, 0x11}, {1, 0x33}}},
    {"CR LF line ends", ":0100000011EE\r\n:0100010022DC\r\n", 0, 3, 0, 0, 1,
     {{0, 0x11}, {1, 0x22}}},
    {"a one-address window is read", ":0400000011223344AA\n", 2, 2, 0, 2, 2, {{0, 0x33}}},
    {"a one-address window without data", ":0400000011223344AA\n", 9, 9, 3, 0xFFFFFFFF, 0, {}},
    {"the top address alone", ":02000004FFFFFC\n:01FFFF0077xx\n", 0xFFFFFFFF, 0xFFFFFFFF, 0,
     0xFFFFFFFF, 0xFFFFFFFF, {{0, 0x77}}},
    {"the rest of a long line is a line of its own", long_junk + ":0100050055xx\n", 0, 0xF, 0, 5,
     5, {{5, 0x55}}},
    {"a 4000-character line of digits passes over", ":" + std::string(3999, '0') +
     "\n:0100010022DC\n", 0, 3, 0, 1, 1, {{1, 0x22}}},
    {"bad start codes", ";0100000011EE\n.0100000011EE\n\xef\xbb\xbf:0100000011EE\n", 0, 3, 3,
     0xFFFFFFFF, 0, {}},
    {"binary garbage around a record", std::string("\x00\xff\x01:\x80\n", 6) +
     ":0100020033CA\n\x1b\x7f\xfe\xfe\n", 0, 3, 0, 2, 2, {{2, 0x33}}},
    {"a zero byte ends the line, also for pairs outside the window",
     std::string(":0400000011\0" "2334400\n:0100030077xx\n", 34), 1, 3, 0, 3, 3, {{2, 0x77}}},
    {"a data record cut inside its header", ":010000\n:01", 0, 3, 3, 0xFFFFFFFF, 0, {}},
    {"a line of exactly 2047 characters and its break", ":01000000" + std::string(2039, '7') +
     "\n:0100010022DC\n", 0, 3, 0, 0, 1, {{0, 0x77}, {1, 0x22}}},
};

// Runs each case three times, with a buffer, with a null buffer and with null result pointers, and
// expects the same result code each time.
TEST(HexReader, CasesAsTable) {
    for (const ReaderCase& c : reader_cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("case.hex");
        write_bytes(path, c.text);
        // Computed in 32 bits, so a case covering all addresses from 0 to 0xFFFFFFFF would get
        // size 0. Windows in the table have to be smaller than that.
        const std::size_t size = c.last - c.first + 1;
        const ReadOutcome got = read_with_library(path, c.first, c.last, size);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.lowest, c.lowest);
        EXPECT_EQ(got.highest, c.highest);
        // Compared as a whole, so a byte stored in the wrong place fails the case just as a
        // missing one does.
        std::vector<std::uint8_t> expected(size, background);
        for (const Stored& s : c.stored) expected[s.index] = s.value;
        EXPECT_TRUE(got.buffer == expected);
        // A null buffer scans: the same result and addresses, nothing stored.
        std::uint32_t lowest = untouched, highest = untouched;
        EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), nullptr, c.first, c.last, &lowest,
                                                &highest),
                  c.result);
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
        // Null result pointers are allowed.
        std::vector<std::uint8_t> buffer(size, background);
        EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), buffer.data(), c.first, c.last,
                                                nullptr, nullptr),
                  c.result);
        EXPECT_TRUE(buffer == expected);
    }
}

// A UTF-8 byte-order mark at the very start of a file (as editors on
// Windows save one) is not part of its first line, for every reader; the
// same bytes anywhere else stay what they are. Each row's file is read by
// the image reader over the whole space, by both checksums over the range
// it found (0..0xF without data) and by the start-address reader.
TEST(HexReaders, ByteOrderMarkAsTable) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string base = ":020000040800F2\n";       // upper linear bits 0x0800
    const std::string data = ":0400000001020304F2\n";   // 01 02 03 04 at offset 0
    const std::string start = ":0400000508000000EF\n";  // start address 0x08000000
    const std::string end = ":00000001FF\n";
    struct Case {
        const char* what;
        std::string text;
        std::uint8_t result;
        std::uint32_t lowest, highest;
        std::vector<std::uint8_t> bytes;  // lowest..highest, when result is 0
        std::uint32_t byte_sum, word_sum;
        std::uint8_t start_result;
        std::uint32_t start_address;  // when start_result is 0
    };
    const Case cases[] = {
        {"before the Extended Linear Address record", mark + base + data + start + end, 0, 0x08000000,
         0x08000003, {1, 2, 3, 4}, 0x0A, 0x01020304, 0, 0x08000000},
        {"before CR LF lines", mark + ":020000040800F2\r\n:0400000001020304F2\r\n:00000001FF\r\n", 0,
         0x08000000, 0x08000003, {1, 2, 3, 4}, 0x0A, 0x01020304, 3, 0},
        {"before the start record", mark + start + base + data + end, 0, 0x08000000, 0x08000003,
         {1, 2, 3, 4}, 0x0A, 0x01020304, 0, 0x08000000},
        {"before the End Of File record, which ends every reader", mark + end + data + start, 3,
         0xFFFFFFFF, 0, {}, 0, 0, 3, 0},
        {"alone", mark, 3, 0xFFFFFFFF, 0, {}, 0, 0, 3, 0},
        {"on the second line it is no mark", data + mark + base + ":0100040005F6\n" + end, 0, 0, 4,
         {1, 2, 3, 4, 5}, 0x0F, 0x07020303, 3, 0},
        {"its first two bytes are no mark", "\xEF\xBB" + data + end, 3, 0xFFFFFFFF, 0, {}, 0, 0, 3, 0},
    };
    const std::string path = temp_path("mark.hex");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path, c.text);
        std::uint32_t lowest = untouched, highest = untouched;
        EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFF, &lowest, &highest),
                  c.result);
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
        std::uint32_t first = 0, last = 0xF;
        if (c.result == HEXFILE_OK && lowest == c.lowest && highest == c.highest) {
            first = lowest;
            last = highest;
            const ReadOutcome got = read_with_library(path, first, last, last - first + 1);
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(got.buffer, c.bytes);
        }
        EXPECT_EQ(library().readhexfilechecksum(path.c_str(), first, last), c.byte_sum);
        EXPECT_EQ(library().readhexfilechecksum32(path.c_str(), first, last), c.word_sum);
        std::uint32_t address = untouched;
        EXPECT_EQ(library().readhexfilestartaddress(path.c_str(), &address), c.start_result);
        EXPECT_EQ(address, c.start_result == 0 ? c.start_address : untouched);
    }
}

// A call that must fail before any data is read, with result 1 for a reversed window and 2 for a
// file that cannot be opened.
struct FailureCase {
    const char* what;
    const char* file_name;  // "<temp>" for a file holding data, "<dir>" for a folder
    std::uint32_t first, last;
    std::uint8_t result;
    bool addresses_written;
};

// Beyond the result code, a failed call must leave the buffer and both addresses exactly as they
// were. A window whose ends are equal is not reversed, so with a missing file it gives 2, not 1.
TEST(HexReader, FailuresAsTable) {
    const std::string data_file = temp_path("data.hex");
    write_bytes(data_file, ":0100000011EE\n");
    const std::string folder = temp_path("");
    const std::string missing = temp_path("missing.hex");
    // The table keeps bare pointers into the path strings above, which therefore have to outlive
    // it and stay unchanged.
    const FailureCase cases[] = {
        {"reversed window, file missing", missing.c_str(), 0x200, 0x100, 1, false},
        {"reversed window, file present", data_file.c_str(), 1, 0, 1, false},
        {"one address, file missing", missing.c_str(), 0x100, 0x100, 2, false},
        {"missing file", missing.c_str(), 0, 0xFF, 2, false},
        {"null file name", nullptr, 0, 0xFF, 2, false},
        {"empty file name", "", 0, 0xFF, 2, false},
        {"a directory", folder.c_str(), 0, 0xFF, 2, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the largest window in the table, 0 to 0xFF.
        std::uint8_t buffer[0x100];
        std::memset(buffer, background, sizeof buffer);
        std::uint32_t lowest = untouched, highest = untouched;
        EXPECT_EQ(library().readhexfiletobuffer(c.file_name, buffer, c.first, c.last, &lowest,
                                                &highest),
                  c.result);
        EXPECT_EQ(lowest, untouched);
        EXPECT_EQ(highest, untouched);
        // ASSERT stops at the first changed byte instead of reporting up to 256 of them.
        for (std::uint8_t byte : buffer) ASSERT_EQ(byte, background);
    }
}

// An empty file does open, so the result is 3 and not 2, and the addresses are written with their
// "no data" values instead of being left alone.
TEST(HexReader, EmptyFileHasNoData) {
    const std::string path = temp_path("empty.hex");
    write_bytes(path, "");
    const ReadOutcome got = read_with_library(path, 0, 0xF, 0x10);
    EXPECT_EQ(got.result, 3);
    EXPECT_EQ(got.lowest, 0xFFFFFFFFu);
    EXPECT_EQ(got.highest, 0u);
}

// Codes 2 and 3 have messages of their own, 0 writes nothing, and the other codes tried, negative
// ones included, share one text.
TEST(HexErrors, MessagesAsTable) {
    struct {
        std::int32_t code;
        const char* message;  // null: the text stays as it was
    } const cases[] = {
        {0, nullptr},
        {1, "Internal error."},
        {2, "Unable to open file for reading."},
        {3, "No data in selected range."},
        {4, "Internal error."},
        {255, "Internal error."},
        {-1, "Internal error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The longest message has 32 characters; with its zero and the marker checked behind it,
        // 34 bytes are the least this can be.
        char text[40];
        std::memset(text, '#', sizeof text);
        library().hexfile_errors(c.code, text);
        if (c.message == nullptr) {
            EXPECT_EQ(text[0], '#');
        } else {
            EXPECT_STREQ(text, c.message);
            EXPECT_EQ(text[std::strlen(c.message) + 1], '#');  // nothing past the zero
        }
        library().hexfile_errors(c.code, nullptr);  // does nothing, does not crash
    }
}

// ---- the block reader against the fgets oracle

// Random text made of records, near-records and noise, with every kind of
// line end, long lines, Ctrl-Z and NUL bytes, perhaps a byte-order mark.
std::string random_hex_text(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char* const line_ends[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\r", ""};
    static const char digits[] = "0123456789ABCDEFabcdef";
    auto byte_text = [&](int value) {
        char text[3];
        std::snprintf(text, sizeof text, pick(4) == 0 ? "%02x" : "%02X", value & 0xFF);
        return std::string(text);
    };
    std::string text;
    const int lines = 1 + pick(60);
    for (int line = 0; line < lines; ++line) {
        std::string record;
        switch (pick(12)) {
            case 0:  // extended linear address, small values to stay near the window
                record = ":02000004" + byte_text(0) + byte_text(pick(3)) + "F0";
                break;
            case 1:
                record = ":02000002" + byte_text(pick(2) ? 0 : 0x10) + byte_text(pick(3)) + "00";
                break;
            case 2:
                record = pick(8) == 0 ? ":00000001FF" : ":0000000AFF";
                break;
            case 3:  // noise
                for (int i = pick(80); i > 0; --i) record += static_cast<char>(random());
                break;
            case 4:  // a long line, perhaps with a record behind 2047 characters
                record = std::string(2000 + pick(100), pick(2) ? ':' : '0');
                if (pick(2)) record += ":0100000042BD";
                break;
            case 5:
                record = std::string(4000, 'F');
                break;
            default: {  // a data record, perhaps damaged
                const int count = pick(6) == 0 ? 255 : pick(40);
                record = ":" + byte_text(count) + byte_text(pick(3) == 0 ? 0xFF : 0) +
                         byte_text(pick(256)) + "00";
                for (int i = 0; i < count; ++i) record += byte_text(pick(256));
                record += "00";
                const int damage = pick(6);
                if (damage == 0 && record.size() > 1) record[1 + pick(static_cast<int>(record.size() - 1))] = "G \0\x1a"[pick(4)];
                if (damage == 1) record.resize(pick(static_cast<int>(record.size()) + 1));
                if (damage == 2 && record.size() > 1) record[1 + pick(static_cast<int>(record.size() - 1))] = digits[pick(22)];
            }
        }
        text += record;
        text += line_ends[pick(8) < 6 ? pick(2) : pick(6)];
    }
    if (pick(10) == 0) text.insert(static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)), 1, '\x1a');
    // A byte-order mark before the first line, or part of one.
    if (pick(8) == 0) text.insert(0, pick(3) == 0 ? "\xEF\xBB" : "\xEF\xBB\xBF");
    return text;
}

TEST(HexReader, AgreesWithFgetsOracleOnRandomText) {
    // A fixed seed, so a failing round comes back in the next run of the same build.
    std::mt19937 random(20261222);
    // A wide window, a short one near the start, a single address, and one across the 64 KiB
    // boundary at 0x10000.
    const std::pair<std::uint32_t, std::uint32_t> windows[] = {
        {0, 0x3FFFF}, {0x100, 0x17F}, {0x20010, 0x20010}, {0xFFF0, 0x1001F}};
    const std::string path = temp_path("random.hex");
    for (int round = 0; round < 300; ++round) {
        const std::string text = random_hex_text(random);
        write_bytes(path, text);
        for (const auto& [first, last] : windows) {
            const std::string what = "round " + std::to_string(round) + " window " +
                                     std::to_string(first) + ".." + std::to_string(last);
            const std::size_t size = last - first + 1;
            expect_same(read_with_library(path, first, last, size),
                        read_with_fgets(path, first, last, size), what);
            if (HasFailure()) return;  // one mismatch tells enough
        }
    }
}

// The lowest and highest address at which the file holds data.
bool used_range(const std::string& path, std::uint32_t& lowest, std::uint32_t& highest) {
    // Scans all addresses with a null buffer, so no 4 GiB of memory is needed. False means no data
    // or a failed call; the addresses are meaningful only after true.
    return library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFF, &lowest,
                                         &highest) == HEXFILE_OK;
}

TEST(HexReader, AgreesWithFgetsOracleOnCorpus) {
    const auto files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const std::string& name : files) {
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        std::uint32_t lowest = 0, highest = 0;
        ASSERT_TRUE(used_range(path, lowest, highest)) << name;
        // Limits the buffer to 512 KiB. The sum cannot overflow, because it is used only when
        // highest lies at least 0x80000 above lowest.
        const std::uint32_t last = highest - lowest < 0x80000 ? highest : lowest + 0x7FFFF;
        const std::size_t size = last - lowest + 1;
        expect_same(read_with_library(path, lowest, last, size),
                    read_with_fgets(path, lowest, last, size), name);
    }
}

// ---- agreement with srec_cat (natively, where it is installed)

void expect_same_as_srec_cat(const std::string& path, std::uint32_t first, std::uint32_t last,
                             const std::string& what) {
    // Widened before 1 is added, so that even the full address range would not wrap to 0.
    const std::size_t size = static_cast<std::size_t>(last - first) + 1;
    // A data byte equal to the fill looks the same whether stored or not. With two fills, a byte
    // missed or wrongly stored shows up in at least one of the images.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        std::vector<std::uint8_t> theirs;
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // window.
        ASSERT_TRUE(tarvek::test::srec_cat_image(path, first, last, fill, theirs)) << what;
        std::vector<std::uint8_t> ours(size, fill);
        const std::uint8_t result =
            library().readhexfiletobuffer(path.c_str(), ours.data(), first, last, nullptr, nullptr);
        // A window may lie wholly in a gap, so 3 is acceptable here: ours then stays all fill, and
        // theirs has to match that.
        EXPECT_LE(result, 3) << what;
        EXPECT_TRUE(ours == theirs) << what << " fill " << int(fill);
    }
}

TEST(HexReader, AgreesWithSrecCatOnCorpus) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available";
    const auto files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const std::string& name : files) {
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        std::uint32_t lowest = 0, highest = 0;
        ASSERT_TRUE(used_range(path, lowest, highest)) << name;
        // The whole image where it is small, else its first and last 64 KiB;
        // and windows that cut records in two.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> windows;
        // Up to 1 MiB the image is compared whole, which keeps the buffers small for files with
        // widely spread data.
        if (highest - lowest < 0x100000) {
            windows.push_back({lowest, highest});
        } else {
            windows.push_back({lowest, lowest + 0xFFFF});
            windows.push_back({highest - 0xFFFF, highest});
        }
        // With more than 0x60 between the ends, both windows lie inside the image: 54 bytes
        // starting 7 in, and 31 bytes ending 3 before the last.
        if (highest - lowest > 0x60) {
            windows.push_back({lowest + 7, lowest + 7 + 0x35});
            windows.push_back({highest - 0x21, highest - 3});
        }
        for (const auto& [first, last] : windows)
            expect_same_as_srec_cat(path, first, last, name + " " + std::to_string(first));
    }
}

// Random well-formed images: record lengths 1..255, gaps, type 02 or 04
// bases, records crossing 64 KiB (linear only: srec_cat wraps a segment's
// offset within 64 KiB), lower-case digits, CR LF or LF.
std::string random_image_file(std::mt19937& random, bool segmented, std::uint32_t& low,
                              std::uint32_t& high) {
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    // Chosen once for the file, unlike the per-byte choice in random_hex_text.
    const bool lower_case = pick(3) == 0;
    const char* line_end = pick(2) ? "\r\n" : "\n";
    std::string text;
    // Appends one complete record. The sum covers count, both offset bytes, type and data, as the
    // checksum needs.
    auto record = [&](unsigned type, unsigned offset, const std::vector<unsigned>& bytes) {
        unsigned sum = static_cast<unsigned>(bytes.size()) + (offset >> 8) + (offset & 0xFF) + type;
        char piece[8];
        std::string line = ":";
        auto put = [&](unsigned value) {
            std::snprintf(piece, sizeof piece, lower_case ? "%02x" : "%02X", value & 0xFF);
            line += piece;
        };
        put(static_cast<unsigned>(bytes.size()));
        put(offset >> 8);
        put(offset);
        put(type);
        for (unsigned b : bytes) put(b), sum += b;
        // The low byte of the negated sum makes all bytes of the record add up to 0 modulo 256.
        // For one data byte 0x11 at offset 0 the sum is 0x12 and the checksum 0xEE.
        put(0u - sum);
        text += line + line_end;
    };
    std::uint32_t address = (pick(4) << 16) + pick(0x10000);
    // Addresses only grow from here, so the first record's address is the lowest of the image.
    low = address;
    const unsigned records = 20 + pick(200);
    // Matches no 16-bit base, so the first data record always gets a base record before it.
    unsigned base = 0xFFFFFFFF;
    for (unsigned r = 0; r < records; ++r) {
        unsigned count = pick(5) == 0 ? 1 + pick(255) : 1 + pick(32);
        if (segmented) {
            // Rounds down to a 64 KiB boundary: address 0x23456 gives segment 0x2000 and offset
            // 0x3456. At most 219 records with their gaps keep addresses below 1 MiB, which a
            // segment base can reach.
            const unsigned segment = (address >> 4) & 0xF000;
            if (segment != base) record(2, 0, {segment >> 8, segment & 0xFF}), base = segment;
            const unsigned offset = address - segment * 16;
            // Cuts the record at the end of its 64 KiB. At least one byte remains, since offset is
            // at most 0xFFFF.
            if (offset + count > 0x10000) count = 0x10000 - offset;
            std::vector<unsigned> bytes(count);
            for (unsigned& b : bytes) b = pick(256);
            record(0, offset, bytes);
        } else {
            const unsigned upper = address >> 16;
            // Here the count is not cut, so a record may run into the next 64 KiB; the record
            // after it then gets a new base.
            if (upper != base) record(4, 0, {upper >> 8, upper & 0xFF}), base = upper;
            std::vector<unsigned> bytes(count);
            for (unsigned& b : bytes) b = pick(256);
            record(0, address & 0xFFFF, bytes);
        }
        high = address + count - 1;
        // One time in four leaves a gap of up to 2999 bytes, which must show the fill in both
        // images.
        address += count + (pick(4) == 0 ? pick(3000) : 0);
    }
    text += std::string(":00000001FF") + line_end;
    return text;
}

TEST(HexReader, AgreesWithSrecCatOnGeneratedImages) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available";
    std::mt19937 random(7);
    const std::string path = temp_path("generated.hex");
    for (int round = 0; round < 24; ++round) {
        std::uint32_t low = 0, high = 0;
        // Every third round uses segment bases. The call also sets low and high, which the
        // comparisons below need.
        write_bytes(path, random_image_file(random, round % 3 == 2, low, high));
        const std::string what = "round " + std::to_string(round);
        expect_same_as_srec_cat(path, low, high, what);
        // Starts 100 bytes in and spans about a third of the image, so its ends can fall inside a
        // record or in a gap.
        expect_same_as_srec_cat(path, low + 100, low + 100 + (high - low) / 3, what + " part");
    }
}

}  // namespace
