// The tool's commands over two or more HEX files, run as a user runs them:
// diff (where two images differ), merge (one file with the data of all) and
// the --json output of diff and checksum. Every file a command writes is
// read back through the library.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/json_value.h"
#include "tests/support/library.h"
#include "tests/support/tool_runner.h"

namespace {

using tarvek::test::JsonValue;
using tarvek::test::end_record;
using tarvek::test::library;
using tarvek::test::hex_file;
using tarvek::test::Outcome;
using tarvek::test::read_bytes;
using tarvek::test::run_tool;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

using Bytes = std::vector<std::uint8_t>;
// The defined addresses of a file and their values.
using Image = std::map<std::uint32_t, std::uint8_t>;

// ---- fixtures

std::string record(std::uint16_t offset, int type, const Bytes& data) {
    // Builds the line as colon, count, offset high and low, type, data and checksum. The count has
    // two digits, so data may hold at most 255 bytes.
    std::string line = ":";
    char pair[4];
    // The checksum covers the header bytes too, with the offset counted as two separate bytes. The
    // sum is kept wide here and cut to eight bits at the end.
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + static_cast<unsigned>(type);
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(data.size()));
    line += pair;
    std::snprintf(pair, sizeof pair, "%02X", offset >> 8);
    line += pair;
    std::snprintf(pair, sizeof pair, "%02X", offset & 0xFF);
    line += pair;
    std::snprintf(pair, sizeof pair, "%02X", type);
    line += pair;
    for (const std::uint8_t byte : data) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        line += pair;
        sum += byte;
    }
    // Makes the sum of all bytes in the record 0 modulo 256. For an Extended Linear Address record
    // with value 0x0001 the sum is 2 + 4 + 1 = 7, so the line ends in F9. The outer mask matters
    // when the low byte of the sum is 0: without it, 0x100 would print as three digits.
    std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + pair + "\n";
}

// bytes at address, in records of up to 16 that stay within their 64 KiB
// page, each page announced by an Extended Linear Address record.
std::string data_at(std::uint32_t address, const Bytes& bytes) {
    std::string text;
    std::size_t done = 0;
    // -1 equals no real page, so the first record is preceded by its base even for page 0. Pieces
    // made by data_at can therefore be joined in any order without one inheriting the base of
    // another. The signed 64-bit type is what makes room for that extra value.
    std::int64_t page = -1;
    while (done < bytes.size()) {
        // Recomputed from the bytes already written, so it follows the shortened records near a
        // page end as well.
        const std::uint32_t at = address + static_cast<std::uint32_t>(done);
        if (static_cast<std::int64_t>(at >> 16) != page) {
            page = at >> 16;
            text += record(0, 4, {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)});
        }
        // Bytes left before the 64 KiB page ends. At 0x0001FFF8 this is 8, so the record is cut to
        // 8 bytes and the next pass starts page 2 with a base record of its own.
        const std::size_t room = 0x10000 - (at & 0xFFFF);
        std::size_t count = bytes.size() - done < 16 ? bytes.size() - done : 16;
        if (count > room) count = room;
        // The cast keeps the low 16 bits of the address; the upper 16 are carried by the base
        // record above.
        text += record(static_cast<std::uint16_t>(at), 0, Bytes(bytes.begin() + done, bytes.begin() + done + count));
        done += count;
    }
    return text;
}

// A type 5 record with the address as four bytes, highest first, so 0x00010004 is written as 00 01
// 00 04.
std::string start_record(std::uint32_t address) {
    return record(0, 5, {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                         static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
}


// Consecutive values make a misplaced byte visible, which a constant fill would not. They wrap
// after 0xFF, so counting(17, 0xF0) ends in 0x00.
Bytes counting(std::size_t count, std::uint8_t from) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(from + i);
    return bytes;
}

// The file's image over first..last as the library reads it: an address is
// defined when reads over buffers of 0x00 and of 0xFF agree on it.
Image image_of(const std::string& path, std::uint32_t first, std::uint32_t last) {
    Image image;
    // last is included in the range. The size is computed in 32 bits and would become 0 for the
    // complete address space, so callers pass a window around the data they expect.
    Bytes zeros(last - first + 1, 0x00);
    Bytes ones(last - first + 1, 0xFF);
    // The two reads differ in the initial contents of the buffer alone. Results are not checked
    // here: addresses where both buffers keep their fill stay out of the image, and the comparison
    // in the caller then fails.
    library().readhexfiletobuffer(path.c_str(), zeros.data(), first, last, nullptr, nullptr);
    library().readhexfiletobuffer(path.c_str(), ones.data(), first, last, nullptr, nullptr);
    // An undefined address holds 0x00 in one buffer and 0xFF in the other. A defined one holds the
    // file's byte in both, even when that byte is itself 0x00 or 0xFF, which a single read could
    // not tell from the fill.
    for (std::size_t i = 0; i < zeros.size(); ++i)
        if (zeros[i] == ones[i]) image[first + static_cast<std::uint32_t>(i)] = zeros[i];
    return image;
}

// Overwrites addresses already present. Calling it in file order therefore models "the later one
// wins".
void add(Image& image, std::uint32_t address, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) image[address + static_cast<std::uint32_t>(i)] = bytes[i];
}

// ---- diff

TEST(CliDiff, ReportsRunsOfDifferencesAndTheStartAddress) {
    const std::string base = data_at(0x100, counting(8, 0x10)) + start_record(0x100);
    const std::string original = hex_file("original.hex", base + end_record);
    const std::string changed_byte = hex_file(
        "changed.hex", data_at(0x100, {0x10, 0x11, 0x12, 0xEE, 0x14, 0x15, 0x16, 0x17}) + start_record(0x100));
    const std::string missing_record = hex_file("missing.hex", data_at(0x100, counting(4, 0x10)) + start_record(0x100));
    const std::string extra_far = hex_file("far.hex", base + data_at(0xFFFFFFF0, counting(16, 0xA0)));
    const std::string other_start = hex_file("start.hex", data_at(0x100, counting(8, 0x10)) + start_record(0x104));
    const std::string no_start = hex_file("nostart.hex", data_at(0x100, counting(8, 0x10)));
    // Of two records for one address the later wins, as the library reads it.
    const std::string rewritten =
        hex_file("rewritten.hex", data_at(0x100, Bytes(8, 0x00)) + data_at(0x100, counting(8, 0x10)) +
                                      start_record(0x100));
    const std::string long_change =
        hex_file("long.hex", data_at(0x100, counting(8, 0x10)) + data_at(0x108, counting(40, 0x80)) +
                                 start_record(0x100));
    const std::string long_base = hex_file("longbase.hex", base + data_at(0x108, counting(40, 0x00)) + end_record);
    const std::string nowhere = temp_path("nowhere.hex");
    // CS:IP 1000:0100 (entry 0x00010100) and EIP 0x10000100: one value, two
    // start addresses.
    const std::string eight = data_at(0x100, counting(8, 0x10));
    const std::string segment_start = hex_file("start03.hex", eight + ":0400000310000100E8\n" + end_record);
    const std::string linear_start = hex_file("start05.hex", eight + ":0400000510000100E6\n" + end_record);

    const std::string header = "first:  " + original + "\nsecond: ";
    const std::string same_start = "start address: first 0x00000100; second 0x00000100\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"a file with itself", {original, original}, 0,
         header + original + "\n" + same_start + "differences: 0 (0 runs, 0 addresses)\n", ""},
        {"the same image, one record written twice", {original, rewritten}, 0,
         header + rewritten + "\n" + same_start + "differences: 0 (0 runs, 0 addresses)\n", ""},
        {"a changed byte", {original, changed_byte}, 1,
         header + changed_byte + "\n0x00000103..0x00000103 (1 byte) values differ: first 13; second EE\n" +
             same_start + "differences: 1 (1 run, 1 address)\n",
         ""},
        {"a missing record: defined in one only", {original, missing_record}, 1,
         header + missing_record +
             "\n0x00000104..0x00000107 (4 bytes) only in first: first 14 15 16 17; second undefined\n" + same_start +
             "differences: 1 (1 run, 4 addresses)\n",
         ""},
        {"data at the top of memory in the second only", {original, extra_far}, 1,
         header + extra_far +
             "\n0xFFFFFFF0..0xFFFFFFFF (16 bytes) only in second: first undefined; second A0 A1 A2 A3 A4 A5 A6 A7 "
             "A8 A9 AA AB AC AD AE AF\n" +
             same_start + "differences: 1 (1 run, 16 addresses)\n",
         ""},
        {"a long run shows its first values and its length", {long_base, long_change}, 1,
         "first:  " + long_base + "\nsecond: " + long_change +
             "\n0x00000108..0x0000012F (40 bytes) values differ: first 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E "
             "0F ...; second 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F ...\n" +
             same_start + "differences: 1 (1 run, 40 addresses)\n",
         ""},
        {"another start address", {original, other_start}, 1,
         header + other_start +
             "\nstart address: first 0x00000100; second 0x00000104\ndifferences: 1 (0 runs, 0 addresses, and the "
             "start address)\n",
         ""},
        {"no start address in the second", {original, no_start}, 1,
         header + no_start +
             "\nstart address: first 0x00000100; second none\ndifferences: 1 (0 runs, 0 addresses, and the start "
             "address)\n",
         ""},
        {"a type 03 start record against a type 05 one of the same value", {segment_start, linear_start}, 1,
         "first:  " + segment_start + "\nsecond: " + linear_start +
             "\nstart address: first 0x10000100 (type 03, segment:offset 0x1000:0x0100); second 0x10000100\n"
             "differences: 1 (0 runs, 0 addresses, and the start address)\n",
         ""},
        {"--quiet, equal", {original, rewritten, "--quiet"}, 0, "", ""},
        {"--quiet, different", {"--quiet", original, changed_byte}, 1, "", ""},
        {"a missing file", {original, nowhere}, 2, "", "tarvek diff: " + nowhere + ": Unable to open file for reading.\n"},
        {"standard input twice", {"-", "-"}, 2, "",
         "tarvek diff: standard input can be only one of the files (usage: tarvek diff FIRST SECOND [--quiet] "
         "[--json] [--strict])\n"},
        {"a flag given a value", {original, original, "--quiet=yes"}, 2, "",
         "tarvek diff: --quiet takes no value (usage: tarvek diff FIRST SECOND [--quiet] [--json] [--strict])\n"},
        {"an unknown option given a value", {original, original, "--brief=yes"}, 2, "",
         "tarvek diff: unknown option --brief (usage: tarvek diff FIRST SECOND [--quiet] [--json] [--strict])\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> arguments{"diff"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, row.err);
    }
}

TEST(CliDiff, ReadsStandardInput) {
    const std::string file = hex_file("one.hex", data_at(0x20, counting(5, 1)));
    // The file is both the first operand and the content of standard input, so the two sides must
    // be equal. --quiet leaves the exit status as the answer.
    const Outcome outcome = run_tool({"diff", file, "-", "--quiet"}, file);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// ---- --json

TEST(CliJson, DiffPrintsTheSameFieldsAsOneObject) {
    const std::string first =
        hex_file("first.hex", data_at(0x10000, counting(20, 0x30)) + start_record(0x10004) + end_record);
    const std::string second = hex_file(
        "second.hex", data_at(0x10000, {0x30, 0x31, 0xFF}) + data_at(0x10003, counting(12, 0x33)) +
                          data_at(0x20000, {0x5A, 0x5B}));
    const Outcome outcome = run_tool({"diff", first, second, "--json"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    JsonValue json;
    ASSERT_TRUE(tarvek::test::parse_json(outcome.out, json)) << outcome.out;
    EXPECT_EQ(json["first"].text, first);
    EXPECT_EQ(json["second"].text, second);
    ASSERT_EQ(json["runs"].items.size(), 3u) << outcome.out;
    struct Run {
        std::int64_t first_address, last_address, length;
        const char* kind;
        std::vector<std::int64_t> first_values, second_values;  // empty: null
    } expected[] = {
        {0x10002, 0x10002, 1, "values", {0x32}, {0xFF}},
        {0x1000F, 0x10013, 5, "only_first", {0x3F, 0x40, 0x41, 0x42, 0x43}, {}},
        {0x20000, 0x20001, 2, "only_second", {}, {0x5A, 0x5B}},
    };
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const JsonValue& run = json["runs"][index];
        EXPECT_EQ(run["first_address"].integer, expected[index].first_address);
        EXPECT_EQ(run["last_address"].integer, expected[index].last_address);
        EXPECT_EQ(run["length"].integer, expected[index].length);
        EXPECT_EQ(run["kind"].text, expected[index].kind);
        for (const auto& [key, values] : {std::pair{"first_values", &expected[index].first_values},
                                          std::pair{"second_values", &expected[index].second_values}}) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(run.has(key));
            if (values->empty()) {
                EXPECT_EQ(run[key].kind, JsonValue::Kind::null);
                continue;
            }
            ASSERT_EQ(run[key].items.size(), values->size());
            for (std::size_t i = 0; i < values->size(); ++i) EXPECT_EQ(run[key][i].integer, (*values)[i]);
        }
    }
    EXPECT_EQ(json["start_address"]["first"]["value"].integer, 0x10004);
    EXPECT_EQ(json["start_address"]["first"]["record_type"].integer, 5);
    EXPECT_EQ(json["start_address"]["second"].kind, JsonValue::Kind::null);
    EXPECT_TRUE(json["start_address_differs"].boolean);
    EXPECT_EQ(json["differences"].integer, 4);
    EXPECT_EQ(json["differing_addresses"].integer, 8);
    EXPECT_EQ(json["equal"].kind, JsonValue::Kind::boolean);
    EXPECT_FALSE(json["equal"].boolean);

    const Outcome equal = run_tool({"diff", first, first, "--json"});
    EXPECT_EQ(equal.status, 0);
    ASSERT_TRUE(tarvek::test::parse_json(equal.out, json)) << equal.out;
    EXPECT_TRUE(json["equal"].boolean);
    EXPECT_EQ(json["runs"].kind, JsonValue::Kind::array);
    EXPECT_TRUE(json["runs"].items.empty());
    EXPECT_EQ(run_tool({"diff", first, second, "--json", "--quiet"}).out, "") << "--quiet wins";
}

TEST(CliJson, ChecksumPrintsTheLibrarysSums) {
    // 64 bytes from 0xFFF0 reach 0x1002F and so cross a 64 KiB page. The ranges below take all of
    // the data, a stretch without any, and four bytes just after the page boundary.
    const std::string file = hex_file("sums.hex", data_at(0xFFF0, counting(64, 0xC0)));
    // Each bound is given twice: as text for the command line and as a number for the library. The
    // expected sums come from the library itself, so the test is about passing the range through
    // and printing the result, not about the checksum rule.
    struct Range {
        const char* first;
        const char* last;
        std::uint32_t first_value, last_value;
    } ranges[] = {{"0xFFF0", "0x1002F", 0xFFF0, 0x1002F}, {"0", "0x1F", 0, 0x1F}, {"0x10000", "0x10003", 0x10000, 0x10003}};
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.first);
        const Outcome outcome = run_tool({"checksum", file, range.first, range.last, "--json"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        JsonValue json;
        ASSERT_TRUE(tarvek::test::parse_json(outcome.out, json)) << outcome.out;
        // Pins the object to the two sums; an added or renamed field would show here.
        EXPECT_EQ(json.members.size(), 2u) << outcome.out;
        EXPECT_EQ(json["byte_checksum"].integer,
                  library().readhexfilechecksum(file.c_str(), range.first_value, range.last_value));
        EXPECT_EQ(json["word_checksum"].integer,
                  library().readhexfilechecksum32(file.c_str(), range.first_value, range.last_value));
    }
}

// ---- merge

std::string merged_path() {
    const std::string path = temp_path("merged.hex");
    // merge refuses an output that exists already, so a file left by an earlier row or run must go
    // first. The result is ignored because usually there is nothing to remove.
    std::remove(path.c_str());
    return path;
}

// tarvek merge -o OUT followed by the row's own arguments.
Outcome merge_into(const std::string& out, const std::vector<std::string>& row_arguments) {
    // Puts -o before the inputs, while other tests put it after them, so both positions are
    // exercised.
    std::vector<std::string> arguments{"merge", "-o", out};
    arguments.insert(arguments.end(), row_arguments.begin(), row_arguments.end());
    return run_tool(arguments);
}

TEST(CliMerge, DisjointFilesGiveTheUnion) {
    const Bytes low = counting(40, 0x01);
    const Bytes page = counting(16, 0x90);
    const Bytes high = counting(24, 0x40);
    // Across a 64 KiB boundary, and one file of Extended Segment Address
    // records (the library's reader counts both bases).
    const std::string first = hex_file("low.hex", data_at(0x0FFF0, low) + end_record);
    const std::string second =
        hex_file("segment.hex", record(0, 2, {0x20, 0x00}) + record(0x0010, 0, page));  // 0x20000 + 0x10
    const std::string third = hex_file("high.hex", data_at(0x80000000, high));
    const std::string out = merged_path();
    const Outcome outcome = run_tool({"merge", first, second, third, "-o", out});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, out + ": 3 files merged, 80 bytes in 3 segments\n");
    Image expected;
    add(expected, 0x0FFF0, low);
    add(expected, 0x20010, page);
    EXPECT_EQ(image_of(out, 0x0FF00, 0x2FFFF), expected);
    Image expected_high;
    add(expected_high, 0x80000000, high);
    EXPECT_EQ(image_of(out, 0x7FFFFF00, 0x800000FF), expected_high);
    EXPECT_NE(read_bytes(out).find(":00000001FF"), std::string::npos) << "an End Of File record unless left out";
    std::uint32_t start = 0;
    EXPECT_EQ(library().readhexfilestartaddress(out.c_str(), &start), HEXFILE_NO_DATA);
    if (tarvek::test::have_tool("srec_cat")) {
        // srec_cat checks every record's checksum as it reads.
        std::vector<std::uint8_t> theirs;
        ASSERT_TRUE(tarvek::test::srec_cat_image(out, 0x0FFF0, 0x2001F, 0xEE, theirs));
        Bytes ours(0x2001F - 0x0FFF0 + 1, 0xEE);
        for (const auto& [address, value] : expected) ours[address - 0x0FFF0] = value;
        EXPECT_TRUE(theirs == ours);
    }
}

// The writer leaves out a record made only of its fill byte: data that
// looks like fill must still be written.
TEST(CliMerge, RecordsOfAnyOneValueSurvive) {
    Bytes every_value;  // a record of 16 equal bytes for each of the 256 values
    // At 0x1000 the data starts on a 16-byte boundary, so the 4096 bytes split into 256 records of
    // one value each. Whatever fill byte the writer uses, one of these records consists of it.
    for (int value = 0; value < 256; ++value) every_value.insert(every_value.end(), 16, static_cast<std::uint8_t>(value));
    // Four records of 0xFF followed by a short one with 40 41 42, so the erased-looking part and
    // the ordinary part belong to one segment.
    Bytes erased_then_data(64 + 3, 0xFF);
    for (std::size_t i = 64; i < erased_then_data.size(); ++i) erased_then_data[i] = static_cast<std::uint8_t>(i);
    const struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a segment of 0xFF", Bytes(48, 0xFF)},
        {"a segment of 0x00", Bytes(32, 0x00)},
        {"a short segment of 0xFF", Bytes(3, 0xFF)},
        {"records of 0xFF before other data", erased_then_data},
        {"a record of every value", every_value},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string first = hex_file("first.hex", data_at(0x1000, row.bytes));
        // A lone 0xFF byte in the second input covers the shortest case of the same problem in
        // each row.
        const std::string second = hex_file("second.hex", data_at(0x40, {0xFF}));
        const std::string out = merged_path();
        const Outcome outcome = run_tool({"merge", first, second, "-o", out});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        Image expected;
        add(expected, 0x1000, row.bytes);
        add(expected, 0x40, {0xFF});
        EXPECT_EQ(image_of(out, 0, 0x2FFF), expected);
    }
}

TEST(CliMerge, OverlapsByMode) {
    // a: 01..08 at 0x10; b: the same at 0x14..0x17 but 0x16, 0x17 changed,
    // and 0x30..0x31 of its own.
    const std::string a = hex_file("a.hex", data_at(0x10, counting(8, 1)));
    const std::string b = hex_file("b.hex", data_at(0x14, {5, 6, 0xA7, 0xA8}) + data_at(0x30, {0xB0, 0xB1}));
    const std::string same = hex_file("same.hex", data_at(0x12, {3, 4, 5}));
    const std::string usage =
        " (usage: tarvek merge FILE... -o OUT [--overlap error|first|last] [--start-address A] [--start-from FILE] "
        "[--no-end-record] [--end-record] [--force] [--strict] [--quiet])\n";
    Image union_first;
    add(union_first, 0x10, counting(8, 1));
    add(union_first, 0x30, {0xB0, 0xB1});
    Image union_last = union_first;
    add(union_last, 0x16, {0xA7, 0xA8});
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        Image image;  // of the output, when written
    } cases[] = {
        {"identical overlaps are no conflict", {a, same}, 0, "", [&] {
             Image image;
             add(image, 0x10, counting(8, 1));
             return image;
         }()},
        {"different values are an error by default", {a, same, b}, 1,
         "tarvek merge: " + a + " and " + b + " hold different values at 0x00000016..0x00000017 (0x07 and 0xA7 at "
         "0x00000016); 2 addresses in all (--overlap first or last takes one input's values)\n",
         {}},
        {"--overlap error", {a, b, "--overlap", "error"}, 1,
         "tarvek merge: " + a + " and " + b + " hold different values at 0x00000016..0x00000017 (0x07 and 0xA7 at "
         "0x00000016); 2 addresses in all (--overlap first or last takes one input's values)\n",
         {}},
        {"--overlap first", {a, b, "--overlap", "first"}, 0, "", union_first},
        {"--overlap last", {a, b, "--overlap=last"}, 0, "", union_last},
        {"--overlap last, other order", {b, a, "--overlap", "last"}, 0, "", union_first},
        {"--overlap of another value", {a, b, "--overlap", "newest"}, 2,
         "tarvek merge: --overlap is error, first or last, not 'newest'" + usage, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string out = merged_path();
        const Outcome outcome = merge_into(out, row.arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.err, row.err);
        if (row.status != 0) {
            EXPECT_FALSE(tarvek::test::file_exists(out)) << "nothing is left under the name";
            continue;
        }
        EXPECT_EQ(image_of(out, 0, 0xFF), row.image);
    }
}

TEST(CliMerge, StartAddressFromTheInputs) {
    const std::string data = data_at(0x200, {1});
    const std::string none = hex_file("none.hex", data_at(0x100, {1, 2}));
    const std::string at_100 = hex_file("at100.hex", data + start_record(0x100));
    const std::string also_100 = hex_file("also100.hex", data + start_record(0x100));
    const std::string at_180 = hex_file("at180.hex", data + start_record(0x180));
    const std::string conflict = "tarvek merge: the start addresses differ: 0x00000100 in " + at_100 +
                                 ", 0x00000180 in " + at_180 + " (--start-address A or --start-from FILE picks one)\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        int start_result;    // of the output
        std::uint32_t start;
    } cases[] = {
        {"none anywhere", {none, none}, 0, "", HEXFILE_NO_DATA, 0},
        {"one input has one", {none, at_100}, 0, "", HEXFILE_OK, 0x100},
        {"two agree, one has none", {at_100, none, also_100}, 0, "", HEXFILE_OK, 0x100},
        {"two disagree", {at_100, none, at_180}, 1, conflict, 0, 0},
        {"two disagree, --start-address decides", {at_100, at_180, "--start-address", "0x180"}, 0, "", HEXFILE_OK,
         0x180},
        {"--start-address over agreeing ones", {at_100, "--start-address=0x08000001"}, 0, "", HEXFILE_OK, 0x08000001},
        {"--start-address without any", {none, "--start-address", "7"}, 0, "", HEXFILE_OK, 7},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string out = merged_path();
        const Outcome outcome = merge_into(out, row.arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.err, row.err);
        if (row.status != 0) continue;
        std::uint32_t start = 0;
        EXPECT_EQ(library().readhexfilestartaddress(out.c_str(), &start), row.start_result);
        if (row.start_result == HEXFILE_OK) {
            EXPECT_EQ(start, row.start);
        }
    }
}

TEST(CliMerge, EndRecordClosesTheFile) {
    const std::string a = hex_file("a.hex", data_at(0x10, counting(4, 1)) + start_record(0x10));
    const std::string out = merged_path();
    const Outcome outcome = run_tool({"merge", a, "-o", out, "--end-record"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Line ends may include a carriage return depending on the platform, so these are removed
    // before comparing with text that ends in a plain newline.
    const std::string text = tarvek::test::without_carriage_returns(read_bytes(out));
    // Looks at the last 12 characters, the length of end_record, so the record has to be the final
    // line and not merely present.
    EXPECT_EQ(text.substr(text.size() - end_record.size()), end_record) << text;
    // These are the count, offset and type of a start address record: four bytes, offset 0, type
    // 5. Together with the check above it shows that the start address was written first, where a
    // reader still reaches it.
    EXPECT_NE(text.find(":04000005"), std::string::npos) << "the start address comes before the end";
    Image expected;
    add(expected, 0x10, counting(4, 1));
    EXPECT_EQ(image_of(out, 0, 0xFF), expected);
    // The library's writers take no more records after it.
    const Bytes more{9};
    // Any nonzero result will do here; the point is that the closed file refuses an addition.
    EXPECT_NE(library().writehexfilefrombuffer(out.c_str(), more.data(), 0x80, 0x81, 0xFF), 0);
}

// The inputs are read at once, several threads at a time, but told of in
// their order: a warning for each damaged one as it comes on the command
// line, and under --strict, or for a file that cannot be read, the first of
// them in that order is the error.
TEST(CliMerge, InputsAreToldOfInTheirOrder) {
    std::vector<std::string> files;
    std::string warnings;
    for (unsigned index = 0; index < 24; ++index) {
        const bool damaged = index % 5 == 3;
        // Each a couple of thousand lines, so that the reads overlap.
        std::string text;
        for (unsigned line = 0; line < 2000; ++line)
            text += record(static_cast<std::uint16_t>(index * 2000 + line), 0, {static_cast<std::uint8_t>(line)});
        if (damaged) text += ":01FFF00011EE\n";  // a wrong checksum
        const std::string name = "input-" + std::to_string(index) + ".hex";
        files.push_back(hex_file(name, text + end_record));
        if (damaged)
            warnings += "tarvek merge: warning: " + files.back() +
                        ": 1 line passed over or taken in part, the first line 2001: the checksum is wrong or missing"
                        " (tarvek verify lists them)\n";
    }
    const std::string out = merged_path();
    const Outcome lenient = merge_into(out, files);
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_EQ(lenient.err, warnings);

    std::vector<std::string> strict = files;
    strict.push_back("--strict");
    const Outcome refused = merge_into(out, strict);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tarvek merge: " + files[3] +
                               ": 1 line passed over or taken in part, the first line 2001: the checksum is wrong or "
                               "missing (--strict)\n");

    std::vector<std::string> missing = files;
    missing[1] = temp_path("an-input-never-written.hex");
    const Outcome unread = merge_into(out, missing);
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "tarvek merge: " + missing[1] + ": Unable to open file for reading.\n");
}

TEST(CliMerge, TheOutputIsReplacedWholeAndNoInput) {
    const std::string a = hex_file("a.hex", data_at(0x10, counting(4, 1)));
    const std::string b = hex_file("b.hex", data_at(0x10, counting(4, 2)));
    const std::string existing = hex_file("existing.hex", "not replaced\n");
    // A failed merge leaves an existing output as it was, --force or not.
    Outcome outcome = run_tool({"merge", a, b, "-o", existing});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read_bytes(existing), "not replaced\n");
    outcome = run_tool({"merge", a, b, "-o", existing, "--force"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read_bytes(existing), "not replaced\n");
    outcome = run_tool({"merge", a, "-o", existing});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Image expected;
    add(expected, 0x10, counting(4, 1));
    EXPECT_EQ(image_of(existing, 0, 0xFF), expected);
    // An input is never the output, --force or not.
    const std::string kept = read_bytes(b);
    outcome = run_tool({"merge", a, b, "-o", b, "--force"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tarvek merge: " + b + ": the same file as an input, which it would replace\n");
    EXPECT_EQ(read_bytes(b), kept);
    // Nor under another name of the same file: another spelling, a hard link.
    const std::size_t slash = b.find_last_of("/\\");
    const std::string respelt = b.substr(0, slash + 1) + "." + b[slash] + b.substr(slash + 1);
    const std::string link = temp_path("b-link.hex");
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_hard_link(b, link);
    for (const std::string& other_name : {respelt, link}) {
        SCOPED_TRACE(other_name);
        outcome = run_tool({"merge", a, b, "-o", other_name, "--force"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "tarvek merge: " + other_name + ": the same file as an input, which it would replace\n");
        EXPECT_EQ(read_bytes(b), kept);
    }
    // Standard input as one of the inputs, the result on standard output.
    outcome = run_tool({"merge", "-", a, "-o", "-", "--overlap", "last"}, b);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(tarvek::test::without_carriage_returns(outcome.out), record(0x10, 0, counting(4, 1)) + end_record);
}

// ---- the corpus: real files, diffed with themselves and merged back from halves

// The file's lines cut in two at the middle line; the second half begins
// with the base records the first half leaves in force, so that each half
// alone puts its records at their addresses. Lines after an End Of File
// record are dropped: the reader never reaches them.
struct Halves {
    // Each is the complete text of a HEX file, ready to be written out.
    std::string first, second;
};

// The cast matters for characters above 0x7F: std::isxdigit takes the value of an unsigned char,
// and a negative char would be undefined behaviour.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The record type of a line with a valid header (and, for the two base
// records, a valid value), or -1.
int record_type(const std::string& line, bool& valid_base) {
    // Nine characters are the colon, two digits of count, four of offset and two of type. Anything
    // shorter or not beginning with a colon is no record, and valid_base then keeps the caller's
    // value.
    if (line.size() < 9 || line[0] != ':') return -1;
    for (std::size_t i = 1; i < 9; ++i)
        if (!is_hex(line[i])) return -1;
    // The digits at positions 7 and 8 were checked above, so std::stoi cannot throw. In
    // ":020000040001F9" they are "04", which gives 4.
    const int type = std::stoi(line.substr(7, 2), nullptr, 16);
    // Looks at the four digits of a base value, positions 9 to 12. It is set for other record
    // types too, so the caller has to combine it with the type.
    valid_base = line.size() >= 13 && is_hex(line[9]) && is_hex(line[10]) && is_hex(line[11]) && is_hex(line[12]);
    return type;
}

Halves split_in_halves(const std::string& text) {
    std::vector<std::string> lines;
    // Lines keep their newline and there is no empty line in the list, so line.back() below is
    // allowed. A last line without a newline is taken up to the end of the text.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    Halves halves;
    std::string linear_base, segment_base;
    // With an odd number of lines the second half gets the extra one. A file of a single line goes
    // to the second half entirely and leaves the first empty.
    const std::size_t middle = lines.size() / 2;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Runs before the middle line is appended, because it assigns and would otherwise discard
        // it. A base not seen so far is an empty string and adds nothing.
        if (index == middle) halves.second = segment_base + linear_base;
        std::string line = lines[index];
        // Completes a last line that had no newline, so the stored text always consists of whole
        // lines.
        if (line.back() != '\n') line += '\n';
        (index < middle ? halves.first : halves.second) += line;
        bool valid_base = false;
        const int type = record_type(line, valid_base);
        // Checked after appending, so the End Of File record itself stays in its half. When it
        // comes before the middle, the loop ends early and the second half remains empty.
        if (type == 1) break;
        // The whole line is remembered, checksum included, and can be repeated as it stands. A
        // later base of the same type replaces the earlier one, so at the middle just the latest
        // of each type is carried over.
        if (type == 2 && valid_base) segment_base = line;
        if (type == 4 && valid_base) linear_base = line;
    }
    return halves;
}

TEST(CliCorpus, DiffWithItselfAndMergeOfHalves) {
    const std::vector<std::string> files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string original = tarvek::test::corpus_dir() + "/" + name;
        Outcome outcome = run_tool({"diff", original, original});
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;

        const Halves halves = split_in_halves(read_bytes(original));
        const std::string first = hex_file("first-half.hex", halves.first);
        const std::string second = hex_file("second-half.hex", halves.second);
        // A later record for an address wins in the original, and the
        // second half is the later file; of start records the last one
        // counts, so the start record is the second half's when it has one.
        const std::string merged = merged_path();
        std::uint32_t start = 0;
        const bool second_has_start = library().readhexfilestartaddress(second.c_str(), &start) == HEXFILE_OK;
        outcome = run_tool({"merge", first, second, "-o", merged, "--overlap", "last", "--start-from",
                            second_has_start ? second : first});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // The start record is kept as it stands, a type 03 one too.
        outcome = run_tool({"diff", original, merged});
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    }
}

}  // namespace
