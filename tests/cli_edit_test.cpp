// The commands that edit an image (fill, crop, exclude, offset, patch,
// split, crc) and dump, run as a user runs them: the text of every file
// they write (line ends aside), the start record kept as it stands, an End
// Of File record unless left out, nothing written when they fail; and
// natively, what srec_cat makes of the same edit, image for image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/json_value.h"
#include "tests/support/tool_runner.h"

namespace {

using tarvek::test::end_record;
using tarvek::test::file_exists;
using tarvek::test::hex_file;
using tarvek::test::Outcome;
using tarvek::test::read_bytes;
using tarvek::test::record;
using tarvek::test::run_tool;
using tarvek::test::start_03;
using tarvek::test::start_03_text;
using tarvek::test::temp_path;
using tarvek::test::without_carriage_returns;
using tarvek::test::write_bytes;

using Bytes = std::vector<std::uint8_t>;

// Two segments with a gap of 4 between them.
const std::string two_segments = record(0, 0x10, {1, 2, 3, 4}) + record(0, 0x18, {5, 6});
// "123456789" at 0x100, for the catalogue's check values.
const std::string digits = record(0, 0x100, {'1', '2', '3', '4', '5', '6', '7', '8', '9'});

using Files = std::vector<std::pair<std::string, std::string>>;

const Files inputs = {
    {"two.hex", two_segments + start_03 + end_record},
    {"digits.hex", digits + end_record},
    {"top.hex", ":02000004FFFFFC\n" + record(0, 0xFFF0, {0xAA, 0xBB}) + end_record},
    // A type 05 start address, EIP 0x100, below the data.
    {"linear.hex", record(0, 0x200, {0x11}) + ":0400000500000100F6\n" + end_record},
    // The record's checksum is wrong (F2 is right); the reader takes it as it is.
    {"damaged.hex", ":0400000001020304F3\n" + end_record},
    {"patch.bin", "\xC0\xFF\xEE"},
};

std::string expand(std::string text, const std::string& out) {
    const auto replace_all = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all("@OUT", out);
    for (const auto& [name, content] : inputs) replace_all("@" + name, temp_path(name));
    return text;
}

struct CommandCase {
    const char* what;
    std::vector<std::string> arguments;  // after the command's name; @name is a file's path, @OUT the output's
    int status;
    std::string out;   // standard output
    std::string err;   // standard error
    std::string text;  // of the output file; "" when none must be left under its name
};

void run_cases(const char* command, const std::vector<CommandCase>& cases) {
    for (const auto& [name, content] : inputs) write_bytes(temp_path(name), content);
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string out = temp_path("out.hex");
        std::remove(out.c_str());
        std::vector<std::string> arguments{command};
        for (const std::string& argument : row.arguments) arguments.push_back(expand(argument, out));
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, expand(row.out, out));
        EXPECT_EQ(outcome.err, expand(row.err, out));
        if (!row.text.empty())
            EXPECT_EQ(without_carriage_returns(read_bytes(out)), row.text);
        else
            EXPECT_FALSE(file_exists(out)) << "nothing is left under the name";
    }
}

std::string usage_of(const std::string& synopsis) { return " (usage: tarvek " + synopsis + ")\n"; }

TEST(CliEdit, FillCases) {
    const std::string usage =
        usage_of("fill FILE FIRST LAST -o OUT [--value N] [--no-end-record] [--strict] [--quiet]");
    const std::string damaged_summary =
        "@damaged.hex: 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing";
    run_cases("fill", {
        {"only the gaps, the start record as it stands", {"@two.hex", "0x0E", "0x1A", "-o", "@OUT"}, 0,
         "@OUT: 7 undefined addresses of 0x0000000E..0x0000001A filled with 0xFF, 6 defined ones kept; 13 bytes in "
         "1 segment, start address " + start_03_text + "\n",
         "", record(0, 0x0E, {0xFF, 0xFF}) + record(0, 0x10, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 0xFF}) +
                 start_03 + end_record},
        {"--value and --no-end-record", {"@two.hex", "0x14", "0x17", "--value", "0", "-o", "@OUT", "--no-end-record"},
         0, "@OUT: 4 undefined addresses of 0x00000014..0x00000017 filled with 0x00, 0 defined ones kept; 10 bytes "
         "in 1 segment, start address " + start_03_text + "\n",
         "", record(0, 0x10, {1, 2, 3, 4, 0, 0, 0, 0, 5, 6}) + start_03},
        {"a damaged input is a warning", {"@damaged.hex", "0", "4", "-o", "@OUT"}, 0,
         "@OUT: 1 undefined address of 0x00000000..0x00000004 filled with 0xFF, 4 defined ones kept; 5 bytes in 1 "
         "segment\n",
         "tarvek fill: warning: " + damaged_summary + " (tarvek verify lists them)\n",
         record(0, 0, {1, 2, 3, 4, 0xFF}) + end_record},
        {"and an error under --strict", {"@damaged.hex", "0", "4", "-o", "@OUT", "--strict"}, 1, "",
         "tarvek fill: " + damaged_summary + " (--strict)\n", ""},
        {"LAST below FIRST", {"@two.hex", "0x20", "0x10", "-o", "@OUT"}, 2, "",
         "tarvek fill: LAST 0x10 lies below FIRST 0x20" + usage, ""},
        {"a value above a byte", {"@two.hex", "0", "1", "--value", "0x100", "-o", "@OUT"}, 2, "",
         "tarvek fill: --value is not a number 0..255 (0x... or decimal): '0x100'" + usage, ""},
        {"no output", {"@two.hex", "0", "1"}, 2, "", "tarvek fill: missing -o OUT" + usage, ""},
        {"the output is the input", {"@two.hex", "0", "1", "-o", "@two.hex"}, 1, "",
         "tarvek fill: @two.hex: the same file as the input, which it would replace\n", ""},
    });
}

TEST(CliEdit, CropAndExcludeCases) {
    run_cases("crop", {
        {"two ranges, out of order", {"@two.hex", "0x18", "0x18", "0x12", "0x13", "-o", "@OUT"}, 0,
         "@OUT: 3 bytes left out; 3 bytes in 2 segments, start address " + start_03_text + "\n", "",
         record(0, 0x12, {3, 4}) + record(0, 0x18, {5}) + start_03 + end_record},
        {"no data in the range: nothing written", {"@two.hex", "0x14", "0x17", "-o", "@OUT"}, 1, "",
         "tarvek crop: no data lies in the ranges: nothing written\n", ""},
        {"an odd count of addresses", {"@two.hex", "0x10", "0x11", "0x12", "-o", "@OUT"}, 2, "",
         "tarvek crop: ranges come as FIRST LAST pairs" +
             usage_of("crop FILE FIRST LAST... -o OUT [--no-end-record] [--strict] [--quiet]"),
         ""},
    });
    run_cases("exclude", {
        {"a range across the gap", {"@two.hex", "0x12", "0x18", "-o", "@OUT"}, 0,
         "@OUT: 3 bytes left out; 3 bytes in 2 segments, start address " + start_03_text + "\n", "",
         record(0, 0x10, {1, 2}) + record(0, 0x19, {6}) + start_03 + end_record},
        {"ranges over all the data: nothing written", {"@two.hex", "0", "0x13", "0x18", "0xFFFFFFFF", "-o", "@OUT"},
         1, "", "tarvek exclude: the ranges hold all the data: nothing written\n", ""},
    });
}

TEST(CliEdit, OffsetCases) {
    // The start address moves with the data, as srec_cat's -offset moves it:
    // type 03's segment by DELTA / 16, type 05's EIP by DELTA.
    const std::string moved_down_03 = ":040000030FFF0100EA\n";
    const std::string moved_up_03 = ":040000031FFF0100DA\n";
    run_cases("offset", {
        {"down to address 0", {"@two.hex", "-0x10", "-o", "@OUT"}, 0,
         "@OUT: moved to 0x00000000..0x00000009 (start record moved with it); 6 bytes in 2 segments, start address "
         "0x0FFF0100 (type 03, segment:offset 0x0FFF:0x0100)\n",
         "", record(0, 0, {1, 2, 3, 4}) + record(0, 8, {5, 6}) + moved_down_03 + end_record},
        {"up, across a 64 KiB boundary", {"@two.hex", "+0xFFF0", "-o", "@OUT"}, 0,
         "@OUT: moved to 0x00010000..0x00010009 (start record moved with it); 6 bytes in 2 segments, start address "
         "0x1FFF0100 (type 03, segment:offset 0x1FFF:0x0100)\n",
         "", ":020000040001F9\n" + record(0, 0, {1, 2, 3, 4}) + record(0, 8, {5, 6}) + moved_up_03 + end_record},
        {"a type 05 start address moves by DELTA", {"@linear.hex", "0x1000", "-o", "@OUT"}, 0,
         "@OUT: moved to 0x00001200..0x00001200 (start record moved with it); 1 byte in 1 segment, start address "
         "0x00001100\n",
         "", record(0, 0x1200, {0x11}) + ":0400000500001100E6\n" + end_record},
        {"a type 03 record cannot move by a DELTA that is no multiple of 16", {"@two.hex", "1", "-o", "@OUT"}, 1, "",
         "tarvek offset: the type 03 start record " + start_03_text +
             " cannot move by 1: its segment moves only by multiples of 16 within 0..0xFFFF (--keep-start keeps it "
             "as it stands)\n",
         ""},
        {"--keep-start keeps it", {"@two.hex", "1", "-o", "@OUT", "--keep-start"}, 0,
         "@OUT: moved to 0x00000011..0x0000001A (start record as it stands); 6 bytes in 2 segments, start address " +
             start_03_text + "\n",
         "", record(0, 0x11, {1, 2, 3, 4}) + record(0, 0x19, {5, 6}) + start_03 + end_record},
        {"a type 05 start address that would leave the space", {"@linear.hex", "-0x101", "-o", "@OUT"}, 1, "",
         "tarvek offset: the start address 0x00000100 moved by -0x101 would leave the 32-bit address space "
         "(--keep-start keeps it as it stands)\n",
         ""},
        {"one below 0", {"@two.hex", "-0x11", "-o", "@OUT"}, 1, "",
         "tarvek offset: the data at 0x00000010..0x00000019 moved by -0x11 would leave the 32-bit address space\n",
         ""},
        {"past the top", {"@top.hex", "15", "-o", "@OUT"}, 1, "",
         "tarvek offset: the data at 0xFFFFFFF0..0xFFFFFFF1 moved by 15 would leave the 32-bit address space\n", ""},
        {"to the top", {"@top.hex", "14", "-o", "@OUT", "--no-end-record"}, 0,
         "@OUT: moved to 0xFFFFFFFE..0xFFFFFFFF; 2 bytes in 1 segment\n", "",
         ":02000004FFFFFC\n" + record(0, 0xFFFE, {0xAA, 0xBB})},
        {"a leading zero is no number", {"@two.hex", "-010", "-o", "@OUT"}, 2, "",
         "tarvek offset: DELTA has a leading zero: '010' (0x010 if it is hexadecimal, 10 if decimal)" +
             usage_of("offset FILE DELTA -o OUT [--keep-start] [--no-end-record] [--strict] [--quiet]"),
         ""},
    });
}

TEST(CliEdit, PatchCases) {
    const std::string usage = usage_of(
        "patch FILE ADDRESS (HEXBYTES | --file BIN) -o OUT [--no-end-record] [--strict] [--quiet]");
    run_cases("patch", {
        {"over a segment's end, the gap and the next", {"@two.hex", "0x13", "AA BB:CC,DD EE FF", "-o", "@OUT"}, 0,
         "@OUT: 6 bytes at 0x00000013..0x00000018: 2 changed, 0 the same, 4 newly defined; 10 bytes in 1 segment, "
         "start address " + start_03_text + "\n",
         "", record(0, 0x10, {1, 2, 3, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 6}) + start_03 + end_record},
        {"the same value counts as the same", {"@two.hex", "0x10", "01ff", "-o", "@OUT"}, 0,
         "@OUT: 2 bytes at 0x00000010..0x00000011: 1 changed, 1 the same, 0 newly defined; 6 bytes in 2 segments, "
         "start address " + start_03_text + "\n",
         "", record(0, 0x10, {1, 0xFF, 3, 4}) + record(0, 0x18, {5, 6}) + start_03 + end_record},
        {"the bytes of a file", {"@digits.hex", "0x109", "--file", "@patch.bin", "-o", "@OUT"}, 0,
         "@OUT: 3 bytes at 0x00000109..0x0000010B: 0 changed, 0 the same, 3 newly defined; 12 bytes in 1 segment\n",
         "", record(0, 0x100, {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0xC0, 0xFF, 0xEE}) + end_record},
        {"past the top", {"@top.hex", "0xFFFFFFFF", "AABB", "-o", "@OUT"}, 1, "",
         "tarvek patch: 2 bytes at 0xFFFFFFFF pass the end of the 32-bit address space\n", ""},
        {"a number is no list of bytes", {"@two.hex", "0x10", "0xAABB", "-o", "@OUT"}, 2, "",
         "tarvek patch: HEXBYTES '0xAABB': bytes in memory order as pairs of hex digits (DEADBEEF), without 0x" +
             usage,
         ""},
        {"half a byte", {"@two.hex", "0x10", "AAB", "-o", "@OUT"}, 2, "",
         "tarvek patch: HEXBYTES 'AAB': each byte is two hex digits" + usage, ""},
        {"bytes and --file", {"@two.hex", "0x10", "AA", "--file", "@patch.bin", "-o", "@OUT"}, 2, "",
         "tarvek patch: HEXBYTES or --file BIN, one of them" + usage, ""},
    });
}

TEST(CliEdit, CrcCheckValuesAndInsertion) {
    const std::string usage = usage_of(
        "crc FILE FIRST LAST [--algorithm A] [--fill N] [--insert ADDRESS --endian little|big -o OUT] "
        "[--no-end-record] [--json] [--strict] [--quiet]");
    const std::string range = " of 0x00000100..0x00000108 (9 bytes): ";
    run_cases("crc", {
        {"crc32 by default", {"@digits.hex", "0x100", "0x108"}, 0, "crc32" + range + "0xCBF43926\n", "", ""},
        {"crc32c", {"@digits.hex", "0x100", "0x108", "--algorithm", "crc32c"}, 0, "crc32c" + range + "0xE3069283\n",
         "", ""},
        {"crc16-ccitt-false", {"@digits.hex", "0x100", "0x108", "--algorithm", "crc16-ccitt-false"}, 0,
         "crc16-ccitt-false" + range + "0x29B1\n", "", ""},
        {"crc16-xmodem", {"@digits.hex", "0x100", "0x108", "--algorithm", "crc16-xmodem"}, 0,
         "crc16-xmodem" + range + "0x31C3\n", "", ""},
        {"crc16-modbus", {"@digits.hex", "0x100", "0x108", "--algorithm=crc16-modbus"}, 0,
         "crc16-modbus" + range + "0x4B37\n", "", ""},
        {"sum8", {"@digits.hex", "0x100", "0x108", "--algorithm", "sum8"}, 0, "sum8" + range + "0xDD\n", "", ""},
        {"the library's byte checksum", {"@digits.hex", "0x100", "0x108", "--algorithm", "byte-checksum"}, 0,
         "byte-checksum" + range + "0x000001DD\n", "", ""},
        {"the library's word checksum", {"@digits.hex", "0x100", "0x108", "--algorithm", "word-checksum"}, 0,
         // 0x31323334 + 0x35363738 + 0x39FFFFFF, modulo 2^32.
         "word-checksum" + range + "0xA0686A6B\n", "", ""},
        {"gaps take the fill, and the count says so", {"@two.hex", "0x10", "0x19", "--algorithm", "sum8", "--fill",
         "1"}, 0, "sum8 of 0x00000010..0x00000019 (10 bytes, 4 undefined taken as 0x01): 0x19\n", "", ""},
        {"inserted little-endian after the range",
         {"@digits.hex", "0x100", "0x108", "--insert", "0x10C", "--endian", "little", "-o", "@OUT"}, 0,
         "crc32" + range + "0xCBF43926\n@OUT: inserted 26 39 F4 CB at 0x0000010C; 13 bytes in 2 segments\n", "",
         digits + record(0, 0x10C, {0x26, 0x39, 0xF4, 0xCB}) + end_record},
        {"a CRC-16 big-endian, the start record kept",
         {"@two.hex", "0x10", "0x13", "--algorithm", "crc16-xmodem", "--insert", "0x14", "--endian", "big", "-o",
          "@OUT"}, 0,
         "crc16-xmodem of 0x00000010..0x00000013 (4 bytes): 0x0D03\n@OUT: inserted 0D 03 at 0x00000014; 8 bytes in "
         "2 segments, start address " + start_03_text + "\n",
         "", record(0, 0x10, {1, 2, 3, 4, 0x0D, 0x03}) + record(0, 0x18, {5, 6}) + start_03 + end_record},
        {"sum8 needs no byte order", {"@digits.hex", "0x100", "0x108", "--algorithm", "sum8", "--insert", "0xFF", "-o",
         "@OUT", "--no-end-record"}, 0, "sum8" + range + "0xDD\n@OUT: inserted DD at 0x000000FF; 10 bytes in 1 "
         "segment\n", "", record(0, 0xFF, {0xDD}) + digits},
        {"the value inside the range it checks",
         {"@digits.hex", "0x100", "0x108", "--insert", "0x106", "--endian", "big", "-o", "@OUT"}, 2, "",
         "tarvek crc: --insert 0x00000106..0x00000109 lies in the range it would check" + usage, ""},
        {"--insert without --endian", {"@digits.hex", "0x100", "0x108", "--insert", "0x10C", "-o", "@OUT"}, 2, "",
         "tarvek crc: --insert needs --endian little or big" + usage, ""},
        {"--insert without -o", {"@digits.hex", "0x100", "0x108", "--insert", "0x10C", "--endian", "big"}, 2, "",
         "tarvek crc: --insert needs -o OUT" + usage, ""},
        {"--fill with the library's sums", {"@digits.hex", "0x100", "0x108", "--algorithm", "byte-checksum",
         "--fill", "0"}, 2, "",
         "tarvek crc: byte-checksum is the library's, which counts gaps as 0xFF: no --fill" + usage, ""},
        {"an unknown algorithm", {"@digits.hex", "0x100", "0x108", "--algorithm", "crc64"}, 2, "",
         "tarvek crc: --algorithm is one of crc32, crc32c, crc16-ccitt-false, crc16-xmodem, crc16-modbus, sum8, "
         "byte-checksum, word-checksum, not 'crc64'" + usage,
         ""},
        {"no data in the range", {"@digits.hex", "0x200", "0x2FF"}, 1, "",
         "tarvek crc: no data lies in 0x00000200..0x000002FF\n", ""},
    });
}

TEST(CliEdit, CrcJson) {
    const std::string input = hex_file("digits.hex", digits + end_record);
    const std::string out = temp_path("crc.hex");
    const Outcome plain = run_tool({"crc", input, "0x100", "0x10F", "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "{\"algorithm\":\"crc32\",\"first_address\":256,\"last_address\":271,\"length\":16,\"undefined\":7,"
              "\"fill\":255,\"width\":4,\"value\":1822497972,\"inserted\":null}\n");
    const Outcome inserted = run_tool({"crc", input, "0x100", "0x108", "--algorithm", "crc16-modbus", "--insert",
                                       "0x200", "--endian", "big", "-o", out, "--json"});
    ASSERT_EQ(inserted.status, 0) << inserted.err;
    // Read as a consumer reads it: a Windows path comes with its backslashes escaped.
    tarvek::test::JsonValue json;
    ASSERT_TRUE(tarvek::test::parse_json(inserted.out, json)) << inserted.out;
    EXPECT_EQ(json["algorithm"].text, "crc16-modbus");
    EXPECT_EQ(json["length"].integer, 9);
    EXPECT_EQ(json["undefined"].integer, 0);
    EXPECT_EQ(json["width"].integer, 2);
    EXPECT_EQ(json["value"].integer, 0x4B37);
    const tarvek::test::JsonValue& placed = json["inserted"];
    EXPECT_EQ(placed["address"].integer, 0x200);
    EXPECT_EQ(placed["endian"].text, "big");
    ASSERT_EQ(placed["bytes"].items.size(), 2u);
    EXPECT_EQ(placed["bytes"][0].integer, 0x4B);
    EXPECT_EQ(placed["bytes"][1].integer, 0x37);
    EXPECT_EQ(placed["output"].text, out);
    const Outcome library = run_tool({"crc", input, "0x100", "0x108", "--algorithm", "byte-checksum", "--json"});
    EXPECT_NE(library.out.find("\"fill\":null"), std::string::npos) << library.out;
}

TEST(CliEdit, SplitCases) {
    for (const auto& [name, content] : inputs) write_bytes(temp_path(name), content);
    const std::string two = temp_path("two.hex");
    const std::string pattern = temp_path("part-{index}-{first}.hex");
    const Outcome by_size = run_tool({"split", two, "--size", "8", "-o", pattern});
    ASSERT_EQ(by_size.status, 0) << by_size.err;
    const std::string first = temp_path("part-1-00000010.hex");
    const std::string second = temp_path("part-2-00000018.hex");
    EXPECT_EQ(by_size.out, first + ": 0x00000010..0x00000017, 4 bytes\n" + second +
                               ": 0x00000018..0x0000001F, 2 bytes\n");
    EXPECT_EQ(without_carriage_returns(read_bytes(first)), record(0, 0x10, {1, 2, 3, 4}) + start_03 + end_record);
    EXPECT_EQ(without_carriage_returns(read_bytes(second)), record(0, 0x18, {5, 6}) + start_03 + end_record);

    const std::string ranged = temp_path("r{first}-{last}.hex");
    const Outcome by_ranges = run_tool({"split", two, "--ranges", "0x11-0x12,0x13-0x19", "-o", ranged,
                                        "--no-end-record"});
    ASSERT_EQ(by_ranges.status, 0) << by_ranges.err;
    EXPECT_EQ(without_carriage_returns(read_bytes(temp_path("r00000011-00000012.hex"))),
              record(0, 0x11, {2, 3}) + start_03);
    EXPECT_EQ(without_carriage_returns(read_bytes(temp_path("r00000013-00000019.hex"))),
              record(0, 0x13, {4}) + record(0, 0x18, {5, 6}) + start_03);

    // Refused before any file is written.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } refusals[] = {
        {"a range without data", {"--ranges", "0x10-0x11,0x14-0x17", "-o", temp_path("x{index}.hex")}, 1,
         "tarvek split: no data lies in 0x00000014..0x00000017: no part is written\n"},
        {"one name for all parts", {"--size", "8", "-o", temp_path("x.hex")}, 1,
         "tarvek split: PATTERN " + temp_path("x.hex") +
             " names every one of the 2 parts alike: put {index} or {first} in it\n"},
        {"two parts of one name", {"--ranges", "0x10-0x11,0x10-0x12", "-o", temp_path("x{first}.hex")}, 1,
         "tarvek split: " + temp_path("x00000010.hex") + ": the name of two parts\n"},
        {"both ways", {"--ranges", "0x10-0x11", "--size", "8", "-o", temp_path("x{index}.hex")}, 2,
         "tarvek split: --ranges or --size, one of them" +
             usage_of("split FILE (--ranges A-B,... | --size N) -o PATTERN [--no-end-record] [--strict] [--quiet]")},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        std::vector<std::string> arguments{"split", two};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, refusal.status);
        EXPECT_EQ(outcome.err, refusal.err);
        EXPECT_FALSE(file_exists(temp_path("x1.hex")));
        EXPECT_FALSE(file_exists(temp_path("x00000010.hex")));
        EXPECT_FALSE(file_exists(temp_path("x.hex")));
    }
}

TEST(CliEdit, DumpShowsGapsAsGaps) {
    const std::string two = hex_file("two.hex", two_segments + start_03 + end_record);
    const std::string far = hex_file("far.hex", record(0, 0x10, {'A', 'B', 0}) + record(0, 0x1000, {0x7F}) +
                                                    end_record);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {"the whole image", {two},
         "0x00000010  01 02 03 04 -- -- -- --  05 06                    |....    ..      |\n"},
        {"a range that begins in a row without data", {two, "0x0C", "0x13"},
         "0x0000000C  -- 4 undefined bytes to 0x0000000F --\n"
         "0x00000010  01 02 03 04                                       |....            |\n"},
        {"addresses outside the range are blank, undefined ones --", {two, "0x12", "0x16"},
         "0x00000010        03 04 -- -- --                              |  ..            |\n"},
        {"rows without data as one line", {far},
         "0x00000010  41 42 00 -- -- -- -- --  -- -- -- -- -- -- -- --  |AB.             |\n"
         "0x00000020  -- 4064 undefined bytes to 0x00000FFF --\n"
         "0x00001000  7F                                                |.               |\n"},
        {"a range without data", {far, "0x2000", "0x2FFF"}, "0x00002000  -- 4096 undefined bytes to 0x00002FFF --\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::vector<std::string> arguments{"dump"};
        arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, entry.out);
    }
    EXPECT_EQ(run_tool({"dump", two, "0x10"}).status, 2);
}

// The same edit by srec_cat, image for image: what both define (read with
// two fills, so that an undefined address cannot pass for a byte) and the
// values, over a file with segments across a 64 KiB boundary.
TEST(CliEdit, SrecCatMakesTheSameImages) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available (or under Wine)";
    Bytes low(40), high(24);
    for (std::size_t index = 0; index < low.size(); ++index) low[index] = static_cast<std::uint8_t>(index * 7);
    for (std::size_t index = 0; index < high.size(); ++index) high[index] = static_cast<std::uint8_t>(0xF0 - index);
    const std::string input = hex_file(
        "source.hex", ":020000040800F2\n" + record(0, 0xFFE0, Bytes(low.begin(), low.begin() + 16)) +
                          record(0, 0xFFF0, Bytes(low.begin() + 16, low.begin() + 32)) + ":020000040801F1\n" +
                          record(0, 0x0000, Bytes(low.begin() + 32, low.end())) +
                          record(0, 0x0020, Bytes(high.begin(), high.begin() + 16)) +
                          record(0, 0x0030, Bytes(high.begin() + 16, high.end())) + end_record);
    const std::string patch_bytes = hex_file("bytes.bin", "\x11\x22\x33\x44\x55");
    const std::string ours = temp_path("ours.hex");
    const std::string theirs = temp_path("theirs.hex");
    const std::string in = "'" + input + "' -intel";
    const struct {
        const char* what;
        std::vector<std::string> arguments;  // of tarvek, the output after -o
        std::string srec_cat;                // its filters after the input
        std::uint32_t window = 0x0800FFC0;   // the first of the 192 addresses compared
    } cases[] = {
        {"fill", {"fill", input, "0x0800FFD0", "0x0801002F", "--value", "0x5A"}, "-fill 0x5A 0x0800FFD0 0x08010030"},
        {"crop", {"crop", input, "0x08010004", "0x08010024", "0x0800FFE8", "0x0800FFEF"},
         "-crop 0x0800FFE8 0x0800FFF0 0x08010004 0x08010025"},
        {"exclude", {"exclude", input, "0x0800FFF8", "0x08010003", "0x08010030", "0x08010031"},
         "-exclude 0x0800FFF8 0x08010004 0x08010030 0x08010032"},
        {"offset down", {"offset", input, "-0x0800FFE0"}, "-offset -0x0800FFE0", 0},
        {"offset up", {"offset", input, "0x10000"}, "-offset 0x10000", 0x0801FFC0},
        {"patch", {"patch", input, "0x0801000E", "--file", patch_bytes},
         "-exclude 0x0801000E 0x08010013 '" + patch_bytes + "' -binary -offset 0x0801000E"},
    };
    const auto image_of = [](const std::string& file, std::uint32_t first, std::uint8_t fill) {
        std::vector<std::uint8_t> image;
        EXPECT_TRUE(tarvek::test::srec_cat_image(file, first, first + 0xBF, fill, image)) << file;
        return image;
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::vector<std::string> arguments = entry.arguments;
        arguments.push_back("-o");
        arguments.push_back(ours);
        const Outcome outcome = run_tool(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        ASSERT_EQ(tarvek::test::run_command("srec_cat " + in + " " + entry.srec_cat + " -o '" + theirs + "' -intel"),
                  0);
        EXPECT_EQ(image_of(ours, entry.window, 0x00), image_of(theirs, entry.window, 0x00));
        EXPECT_EQ(image_of(ours, entry.window, 0x01), image_of(theirs, entry.window, 0x01));
        EXPECT_NE(image_of(ours, entry.window, 0x00), Bytes(0xC0, 0x00)) << "the window holds data";
    }
}

// The value crc inserts is the one srec_cat inserts for the range filled
// and cropped: crc32 little-endian, and the XMODEM CRC-16 big-endian.
TEST(CliEdit, SrecCatInsertsTheSameCrc) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available (or under Wine)";
    const std::string input = hex_file("crc-source.hex", digits + record(0, 0x140, {0xA5, 0x5A, 0x00}) + end_record);
    const std::string ours = temp_path("ours.hex");
    const std::string theirs = temp_path("theirs.hex");
    const struct {
        const char* algorithm;
        const char* endian;
        const char* srec_cat;
        std::uint32_t width;
    } cases[] = {
        {"crc32", "little", "-crc32-l-e 0x200", 4},
        {"crc16-xmodem", "big", "-crc16-b-e 0x200 -xmodem", 2},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.algorithm);
        ASSERT_EQ(run_tool({"crc", input, "0x100", "0x17F", "--algorithm", entry.algorithm, "--insert", "0x200",
                            "--endian", entry.endian, "-o", ours})
                      .status,
                  0);
        ASSERT_EQ(tarvek::test::run_command("srec_cat '" + input + "' -intel -fill 0xFF 0x100 0x180 " +
                                            "-crop 0x100 0x180 " + entry.srec_cat + " -o '" + theirs + "' -intel"),
                  0);
        std::vector<std::uint8_t> ours_value, theirs_value;
        ASSERT_TRUE(tarvek::test::srec_cat_image(ours, 0x200, 0x200 + entry.width - 1, 0, ours_value));
        ASSERT_TRUE(tarvek::test::srec_cat_image(theirs, 0x200, 0x200 + entry.width - 1, 0, theirs_value));
        EXPECT_EQ(ours_value, theirs_value);
    }
}

}  // namespace
