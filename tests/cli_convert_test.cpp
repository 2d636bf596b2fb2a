// tarvek convert, run as a user runs it: the text of every file it writes
// (line ends aside), the formats told from the content and the output's
// name, what a format cannot carry named in the report, refusals that leave
// no output; round trips through S-records and binary images back to the
// same HEX image; and, natively, srec_cat and objcopy reading what it writes
// and it reading what srec_cat writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/tool_runner.h"

namespace {

using tarvek::test::end_record;
using tarvek::test::file_exists;
using tarvek::test::hex_file;
using tarvek::test::Outcome;
using tarvek::test::read_bytes;
using tarvek::test::record;
using tarvek::test::run_command;
using tarvek::test::run_tool;
using tarvek::test::srec;
using tarvek::test::start_03;
using tarvek::test::temp_path;
using tarvek::test::without_carriage_returns;
using tarvek::test::write_bytes;

using Bytes = std::vector<std::uint8_t>;

const std::string start_05 = ":0400000508000101ED\n";  // EIP 0x08000101
const std::string upper_0800 = record(4, 0, {0x08, 0x00});
const std::string empty_s0 = srec(0, 0);

struct Case {
    const char* what;
    std::vector<std::string> arguments;  // "@IN" and "@OUT" stand for the paths
    std::string input;                   // the content of IN
    const char* out_name;                // the output's file name
    int status;
    std::string out;   // standard output ("@OUT" for its path)
    std::string err;   // standard error ("@IN" for its path)
    std::string text;  // of the output; "" when none must be left under its name
};

std::string expand(std::string text, const std::string& in, const std::string& out) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"@IN", in}, {"@OUT", out}})
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

void run_cases(const std::vector<Case>& cases) {
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string in = hex_file("in.txt", row.input);
        const std::string out = temp_path(row.out_name);
        std::remove(out.c_str());
        std::vector<std::string> arguments{"convert"};
        for (const std::string& argument : row.arguments) arguments.push_back(expand(argument, in, out));
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, expand(row.out, in, out));
        EXPECT_EQ(outcome.err, expand(row.err, in, out));
        if (!row.text.empty())
            EXPECT_EQ(without_carriage_returns(read_bytes(out)), row.text);
        else
            EXPECT_FALSE(file_exists(out)) << "nothing is left under the name";
    }
}

TEST(CliConvert, ToSRecordsAsTable) {
    const std::string data = upper_0800 + record(0, 0x0010, {1, 2, 3, 4});
    const std::string low = record(0, 0x0010, {1, 2, 3, 4});
    run_cases({
        {"the type from the highest address, the start as S7",
         {"@IN", "-o", "@OUT"}, data + start_05 + end_record, "out.s37", 0,
         "@OUT: S-records (S3) from Intel HEX, 4 bytes in 1 segment, start address 0x08000101\n", "",
         empty_s0 + srec(3, 0x08000010, {1, 2, 3, 4}) + srec(5, 1) + srec(7, 0x08000101)},
        {"S1 below 64 KiB, no start: no termination record", {"@IN", "-o", "@OUT"}, low + end_record, "out.s19", 0,
         "@OUT: S-records (S1) from Intel HEX, 4 bytes in 1 segment\n", "",
         empty_s0 + srec(1, 0x10, {1, 2, 3, 4}) + srec(5, 1)},
        {"type 03: its entry point, and the report says so", {"@IN", "-o", "@OUT"}, low + start_03 + end_record,
         "out.srec", 0,
         "@OUT: S-records (S2) from Intel HEX, 4 bytes in 1 segment, start address 0x10000100 (type 03, "
         "segment:offset 0x1000:0x0100) written as its entry point 0x00010100\n",
         "", empty_s0 + srec(2, 0x10, {1, 2, 3, 4}) + srec(5, 1) + srec(8, 0x00010100)},
        {"--srec-type and --header", {"@IN", "-o", "@OUT", "--srec-type", "3", "--header", "boot v1"},
         low + end_record, "OUT.MOT", 0, "@OUT: S-records (S3) from Intel HEX, 4 bytes in 1 segment, header \"boot v1\"\n",
         "", srec(0, 0, {'b', 'o', 'o', 't', ' ', 'v', '1'}) + srec(3, 0x10, {1, 2, 3, 4}) + srec(5, 1)},
        {"--srec-type too small for the data", {"@IN", "-o", "@OUT", "--srec-type", "1"}, data + end_record,
         "out.s19", 1, "",
         "tarvek convert: S1 records hold 16-bit addresses (up to 0x0000FFFF): the data reaches 0x08000013, the "
         "start address is none (without --srec-type the smallest type that holds both is taken)\n",
         ""},
        {"--srec-type too small for the start address", {"@IN", "-o", "@OUT", "--srec-type", "2"},
         low + start_05 + end_record, "out.s28", 1, "",
         "tarvek convert: S2 records hold 24-bit addresses (up to 0x00FFFFFF): the data reaches 0x00000013, the "
         "start address is 0x08000101 (without --srec-type the smallest type that holds both is taken)\n",
         ""},
        {"--to over the extension", {"@IN", "-o", "@OUT", "--to", "srec"}, low + end_record, "out.hex", 0,
         "@OUT: S-records (S1) from Intel HEX, 4 bytes in 1 segment\n", "",
         empty_s0 + srec(1, 0x10, {1, 2, 3, 4}) + srec(5, 1)},
    });
}

TEST(CliConvert, FromSRecordsAndBinaryAsTable) {
    const std::string s19 = srec(0, 0, {'h', 'i'}) + srec(1, 0x10, {1, 2, 3, 4}) + srec(5, 1) + srec(9, 0x0010);
    const std::string damaged = srec(1, 0x10, {1, 2}).replace(10, 2, "00") + srec(5, 1);  // a wrong checksum
    run_cases({
        {"to Intel HEX: the start address as type 05, the header named", {"@IN", "-o", "@OUT"}, s19, "out.hex", 0,
         "@OUT: Intel HEX from S-records, 4 bytes in 1 segment, start address 0x00000010, header \"hi\" not kept "
         "(Intel HEX has none)\n",
         "", record(0, 0x10, {1, 2, 3, 4}) + ":0400000500000010E7\n" + end_record},
        {"to S-records: the input's header kept", {"@IN", "-o", "@OUT"}, s19, "out.s19", 0,
         "@OUT: S-records (S1) from S-records, 4 bytes in 1 segment, start address 0x00000010, header \"hi\"\n", "",
         s19},
        {"a wrong checksum: taken, with a warning", {"@IN", "-o", "@OUT", "--no-end-record"}, damaged, "out.hex", 0,
         "@OUT: Intel HEX from S-records, 2 bytes in 1 segment\n",
         "tarvek convert: warning: @IN: 1 line passed over or taken in part, the first line 1: the checksum is "
         "wrong or missing (tarvek verify lists them)\n",
         record(0, 0x10, {1, 0})},
        {"--strict refuses it", {"@IN", "-o", "@OUT", "--strict"}, damaged, "out.hex", 1, "",
         "tarvek convert: @IN: 1 line passed over or taken in part, the first line 1: the checksum is wrong or "
         "missing (--strict)\n",
         ""},
        {"lines without a record", {"@IN", "-o", "@OUT"}, "Sorry\nSo long\n", "out.hex", 1, "",
         "tarvek convert: @IN: no S-record found\n", ""},
        {"records without data or start address", {"@IN", "-o", "@OUT"}, srec(0, 0) + srec(5, 0), "out.hex", 1, "",
         "tarvek convert: @IN: no data and no start address, nothing to convert\n", ""},
        {"a start address alone", {"@IN", "-o", "@OUT"}, srec(9, 0x100), "out.hex", 0,
         "@OUT: Intel HEX from S-records, 0 bytes in 0 segments, start address 0x00000100\n", "",
         ":0400000500000100F6\n" + end_record},
        {"a binary input at --at", {"@IN", "-o", "@OUT", "--at", "0x0800FFFE"}, "\x01\x02\xFF\x04", "out.hex", 0,
         "@OUT: Intel HEX from binary, 4 bytes in 1 segment\n", "",
         upper_0800 + record(0, 0xFFFE, {1, 2}) + record(4, 0, {0x08, 0x01}) + record(0, 0, {0xFF, 4}) +
             end_record},
        {"--at reads a HEX file as bytes too", {"@IN", "-o", "@OUT", "--at", "0"}, ":00000001FF", "out.s19", 0,
         "@OUT: S-records (S1) from binary, 11 bytes in 1 segment\n", "",
         empty_s0 + srec(1, 0, {':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F'}) + srec(5, 1)},
        {"a binary input without --at", {"@IN", "-o", "@OUT"}, "\x7F" "ELF\x01", "out.hex", 1, "",
         "tarvek convert: @IN: no Intel HEX record found nor an S-record (a binary image needs --at ADDRESS)\n", ""},
        {"a binary input past the top", {"@IN", "-o", "@OUT", "--at", "0xFFFFFFFE"}, "abc", "out.hex", 1, "",
         "tarvek convert: @IN: 3 bytes at 0xFFFFFFFE pass the end of the 32-bit address space\n", ""},
    });
}

TEST(CliConvert, ToBinaryAsTable) {
    const std::string gaps = record(0, 0x20, {1, 2}) + record(0, 0x25, {3}) + start_05 + end_record;
    run_cases({
        {"lowest to highest, 0xFF in the gaps, the start address named", {"@IN", "-o", "@OUT"}, gaps, "out.bin", 0,
         "@OUT: binary from Intel HEX, 3 bytes in 2 segments, 0x00000020..0x00000025 (6 bytes, gaps filled with "
         "0xFF), start address 0x08000101 not kept (a binary image has none)\n",
         "", std::string("\x01\x02\xFF\xFF\xFF\x03", 6)},
        {"--fill", {"@IN", "-o", "@OUT", "--fill", "0"}, record(0, 0x20, {1}) + record(0, 0x22, {3}) + end_record,
         "out.bin", 0,
         "@OUT: binary from Intel HEX, 2 bytes in 2 segments, 0x00000020..0x00000022 (3 bytes, gaps filled with "
         "0x00)\n",
         "", std::string("\x01\x00\x03", 3)},
        {"no data", {"@IN", "-o", "@OUT"}, start_05 + end_record, "out.bin", 1, "",
         "tarvek convert: @IN: no data for a binary image\n", ""},
    });
}

TEST(CliConvert, CommandLineRefusals) {
    const std::string usage =
        " (usage: tarvek convert IN -o OUT [--to ihex|srec|bin] [--at ADDRESS] [--fill N] [--header TEXT] "
        "[--srec-type N] [--no-end-record] [--strict] [--quiet])\n";
    const std::string hex = record(0, 0x10, {1}) + end_record;
    run_cases({
        {"no output", {"@IN"}, hex, "out.hex", 2, "", "tarvek convert: missing -o OUT" + usage, ""},
        {"an extension of no format", {"@IN", "-o", "@OUT"}, hex, "out.txt", 2, "",
         "tarvek convert: the output format is not known from '@OUT' (.hex .ihx, .s19 .s28 .s37 .srec .mot, .bin): "
         "--to names it" + usage,
         ""},
        {"--to of no format", {"@IN", "-o", "@OUT", "--to", "elf"}, hex, "out.hex", 2, "",
         "tarvek convert: --to is ihex, srec or bin, not 'elf'" + usage, ""},
        {"--fill for a text output", {"@IN", "-o", "@OUT", "--fill", "0"}, hex, "out.hex", 2, "",
         "tarvek convert: --fill is for a binary output" + usage, ""},
        {"--header for Intel HEX", {"@IN", "-o", "@OUT", "--header", "x"}, hex, "out.hex", 2, "",
         "tarvek convert: --header is for S-record output" + usage, ""},
        {"--no-end-record for S-records", {"@IN", "-o", "@OUT", "--no-end-record"}, hex, "out.s19", 2, "",
         "tarvek convert: --no-end-record is for Intel HEX output" + usage, ""},
        {"--srec-type 4", {"@IN", "-o", "@OUT", "--srec-type", "4"}, hex, "out.s19", 2, "",
         "tarvek convert: --srec-type is 1, 2 or 3 (S1, S2 or S3 records), not '4'" + usage, ""},
        {"a header too long", {"@IN", "-o", "@OUT", "--header", std::string(253, 'h')}, hex, "out.s19", 2, "",
         "tarvek convert: --header takes up to 252 bytes, not 253" + usage, ""},
        {"the input as its own output", {"@IN", "-o", "@IN", "--to", "srec"}, hex, "out.s19", 1, "",
         "tarvek convert: @IN: the same file as the input, which it would replace\n", ""},
    });
}

TEST(CliConvert, StandardInputAndOutput) {
    const std::string hex = hex_file("in.hex", record(0, 0x10, {1, 2}) + end_record);
    const Outcome outcome = run_tool({"convert", "-", "-o", "-", "--to", "srec"}, hex);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(without_carriage_returns(outcome.out), empty_s0 + srec(1, 0x10, {1, 2}) + srec(5, 1));
    EXPECT_EQ(outcome.err, "-: S-records (S1) from Intel HEX, 2 bytes in 1 segment\n") << "the report beside it";
}

// A HEX file of several pages and segments, 0xFF runs and a type 05 start
// record through S-records (each type) and back: tarvek diff finds the
// same image; through a binary image and back at its address, the same
// bytes in one segment.
TEST(CliConvert, RoundTripsGiveTheSameImage) {
    std::string text;
    Bytes run(16);
    for (unsigned page = 0; page < 3; ++page) {
        text += record(4, 0, {0x08, static_cast<std::uint8_t>(page)});
        for (unsigned offset = 0xFFC0; offset < 0x10000; offset += 16) {
            for (std::size_t index = 0; index < run.size(); ++index)
                run[index] = static_cast<std::uint8_t>(page == 1 ? 0xFF : offset + index * 3);
            text += record(0, offset, run);
        }
    }
    const std::string original = hex_file("original.hex", text + start_05 + end_record);
    for (const char* type : {"", "3"}) {
        SCOPED_TRACE(type);
        const std::string srec_file = temp_path("round.s37");
        const std::string back = temp_path("back.hex");
        std::vector<std::string> to_srec{"convert", original, "-o", srec_file};
        if (type[0] != '\0') to_srec.insert(to_srec.end(), {"--srec-type", type});
        ASSERT_EQ(run_tool(to_srec).status, 0);
        ASSERT_EQ(run_tool({"convert", srec_file, "-o", back}).status, 0);
        const Outcome compared = run_tool({"diff", original, back});
        EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    }
    const std::string bin = temp_path("round.bin");
    const std::string from_bin = temp_path("from-bin.hex");
    const std::string via_read = temp_path("via-read.bin");
    ASSERT_EQ(run_tool({"convert", original, "-o", bin}).status, 0);
    ASSERT_EQ(run_tool({"read", original, "-o", via_read}).status, 0);
    EXPECT_TRUE(read_bytes(bin) == read_bytes(via_read)) << "the image that read makes";
    ASSERT_EQ(run_tool({"convert", bin, "--at", "0x0800FFC0", "-o", from_bin}).status, 0);
    const Outcome compared = run_tool({"diff", original, from_bin});
    EXPECT_EQ(compared.status, 1) << "the gaps filled, the start address left behind";
    const Outcome shapes = run_tool({"info", from_bin});
    EXPECT_NE(shapes.out.find("0x0800FFC0"), std::string::npos) << shapes.out;
}

// srec_cat and objcopy read the S-records that convert writes to the image
// of the HEX file they came from; convert reads srec_cat's S-records, of
// each address length, to that image too, and its binary image is srec_cat's.
TEST(CliConvert, PeersAgree) {
    const bool srec_cat = tarvek::test::have_tool("srec_cat");
    const bool objcopy = tarvek::test::have_tool("objcopy");
    if (!srec_cat && !objcopy) GTEST_SKIP() << "neither srec_cat nor objcopy available (or under Wine)";
    std::string text = upper_0800 + record(0, 0xFFF8, {1, 2, 3, 4, 5, 6, 7, 8}) + record(4, 0, {0x08, 0x01}) +
                       record(0, 0, {9, 10, 11}) + record(0, 0x40, Bytes(20, 0xFF)) + start_05 + end_record;
    const std::string original = hex_file("original.hex", text);
    const std::string ours = temp_path("ours.s37");
    const std::string errors = temp_path("peer.err");
    ASSERT_EQ(run_tool({"convert", original, "-o", ours}).status, 0);
    if (srec_cat) {
        const std::string theirs = temp_path("srec_cat.hex");
        ASSERT_EQ(run_command("srec_cat '" + ours + "' -motorola -o '" + theirs + "' -intel 2>'" + errors + "'"), 0);
        EXPECT_EQ(read_bytes(errors), "");
        const Outcome compared = run_tool({"diff", original, theirs});
        EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
        for (const char* length : {"3", "4"}) {
            SCOPED_TRACE(length);
            const std::string made = temp_path("srec_cat.srec");
            const std::string back = temp_path("back.hex");
            ASSERT_EQ(run_command("srec_cat '" + original + "' -intel -o '" + made + "' -motorola -address-length=" +
                                  length),
                      0);
            const Outcome converted = run_tool({"convert", made, "-o", back, "--strict"});
            ASSERT_EQ(converted.status, 0) << converted.err;
            const Outcome again = run_tool({"diff", original, back});
            EXPECT_EQ(again.status, 0) << again.out << again.err;
        }
        const std::string bin = temp_path("ours.bin");
        ASSERT_EQ(run_tool({"convert", ours, "-o", bin}).status, 0);
        std::vector<std::uint8_t> theirs_bin;
        ASSERT_TRUE(tarvek::test::srec_cat_image(original, 0x0800FFF8, 0x08010053, 0xFF, theirs_bin));
        EXPECT_TRUE(read_bytes(bin) == std::string(theirs_bin.begin(), theirs_bin.end()));
    }
    if (objcopy) {
        const std::string theirs = temp_path("objcopy.bin");
        const std::string bin = temp_path("ours-zero.bin");
        ASSERT_EQ(run_command("objcopy -I srec -O binary '" + ours + "' '" + theirs + "' 2>'" + errors + "'"), 0);
        EXPECT_EQ(read_bytes(errors), "");
        ASSERT_EQ(run_tool({"convert", original, "-o", bin, "--fill", "0"}).status, 0);
        EXPECT_TRUE(read_bytes(bin) == read_bytes(theirs)) << "objcopy fills its gaps with 0";
    }
}

}  // namespace
