// The commands that write Intel HEX files, merge and write, run as a user
// runs them: the text of every file they write, byte for byte (line ends
// aside), the start record kept as it stands, an End Of File record unless
// left out, an existing output replaced whole unless appended to; and what
// srec_cat reads from their files, natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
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
using tarvek::test::run_tool;
using tarvek::test::start_03;
using tarvek::test::start_03_text;
using tarvek::test::temp_path;
using tarvek::test::without_carriage_returns;
using tarvek::test::write_bytes;

using Bytes = std::vector<std::uint8_t>;

// EIP 0x10000100: the four bytes of start_03 as type 05.
const std::string start_05 = ":0400000510000100E6\n";

const std::string data_0 = record(0, 0, {1, 2, 3, 4});
const std::string data_10 = record(0, 0x10, {5, 6});

// The files of a command case, by name; in the arguments, the expected
// output and the messages "@name" stands for the file's path and "@OUT" for
// the output's.
using Files = std::vector<std::pair<std::string, std::string>>;

std::string expand(std::string text, const Files& files, const std::string& out) {
    const auto replace_all = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all("@OUT", out);
    // Longer names first, so that @seg03b is not taken for @seg03 and a b.
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [name, content] : files) names.push_back({name, temp_path(name)});
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, path] : names) replace_all("@" + name, path);
    return text;
}

struct CommandCase {
    const char* what;
    std::vector<std::string> arguments;  // after the command's name
    int status;
    std::string out;   // standard output
    std::string err;   // standard error
    std::string text;  // of the output file; "" when none must be left under its name
    std::string existing = "";  // what the output holds before, when it exists
};

void run_cases(const char* command, const Files& files, const std::vector<CommandCase>& cases) {
    for (const auto& [name, content] : files) write_bytes(temp_path(name), content);
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string out = temp_path("out.hex");
        std::remove(out.c_str());
        if (!row.existing.empty()) write_bytes(out, row.existing);
        std::vector<std::string> arguments{command};
        for (const std::string& argument : row.arguments) arguments.push_back(expand(argument, files, out));
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, expand(row.out, files, out));
        EXPECT_EQ(outcome.err, expand(row.err, files, out));
        if (!row.text.empty())
            EXPECT_EQ(without_carriage_returns(read_bytes(out)), row.text);
        else if (row.existing.empty())
            EXPECT_FALSE(file_exists(out)) << "nothing is left under the name";
        else
            EXPECT_EQ(read_bytes(out), row.existing) << "the old output stays as it was";
    }
}

const Files hex_inputs = {
    {"seg03.hex", data_0 + start_03 + end_record},
    {"seg03b.hex", data_10 + start_03 + end_record},
    {"lin05.hex", data_10 + start_05 + end_record},
    {"plain.hex", data_10 + end_record},
    {"base.hex", record(0, 0x100, {0, 1, 2, 3}) + end_record},
    {"patch.hex", record(0, 0x102, {0xFF, 0xFF}) + end_record},
    // The record's checksum is wrong (F2 is right); the reader takes it as it is.
    {"damaged.hex", ":0400000001020304F3\n" + end_record},
};

TEST(CliWriters, MergeCases) {
    const std::string usage =
        " (usage: tarvek merge FILE... -o OUT [--overlap error|first|last] [--start-address A] [--start-from FILE] "
        "[--no-end-record] [--end-record] [--force] [--strict] [--quiet])\n";
    const std::string conflict =
        "tarvek merge: @base.hex and @patch.hex hold different values at 0x00000102..0x00000103 (0x02 and 0xFF at "
        "0x00000102); 2 addresses in all (--overlap first or last takes one input's values)\n";
    const std::string damaged_summary =
        "@damaged.hex: 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing";
    run_cases("merge", hex_inputs, {
        {"a type 03 start record stays type 03", {"@seg03.hex", "-o", "@OUT"}, 0,
         "@OUT: 1 file merged, 4 bytes in 1 segment, start address " + start_03_text + "\n", "",
         data_0 + start_03 + end_record},
        {"inputs whose type 03 records agree", {"@seg03.hex", "@seg03b.hex", "-o", "@OUT"}, 0,
         "@OUT: 2 files merged, 6 bytes in 2 segments, start address " + start_03_text + "\n", "",
         data_0 + data_10 + start_03 + end_record},
        {"type 03 and type 05 of one value differ", {"@seg03.hex", "@lin05.hex", "-o", "@OUT"}, 1, "",
         "tarvek merge: the start addresses differ: " + start_03_text +
             " in @seg03.hex, 0x10000100 in @lin05.hex (--start-address A or --start-from FILE picks one)\n",
         ""},
        {"--start-from picks one input's record",
         {"@seg03.hex", "@lin05.hex", "-o", "@OUT", "--start-from", "@lin05.hex"}, 0,
         "@OUT: 2 files merged, 6 bytes in 2 segments, start address 0x10000100\n", "",
         data_0 + data_10 + start_05 + end_record},
        {"--start-from an input without one: none",
         {"@seg03.hex", "@plain.hex", "-o", "@OUT", "--start-from=@plain.hex"}, 0,
         "@OUT: 2 files merged, 6 bytes in 2 segments\n", "", data_0 + data_10 + end_record},
        {"--start-address writes type 05", {"@seg03.hex", "@lin05.hex", "-o", "@OUT", "--start-address", "0x20"}, 0,
         "@OUT: 2 files merged, 6 bytes in 2 segments, start address 0x00000020\n", "",
         data_0 + data_10 + record(5, 0, {0, 0, 0, 0x20}) + end_record},
        {"--overlap last applies a patch of 0xFF", {"@base.hex", "@patch.hex", "-o", "@OUT", "--overlap", "last"}, 0,
         "@OUT: 2 files merged, 4 bytes in 1 segment\n", "", record(0, 0x100, {0, 1, 0xFF, 0xFF}) + end_record},
        {"--overlap first keeps the earlier values", {"@base.hex", "@patch.hex", "-o", "@OUT", "--overlap", "first"}, 0,
         "@OUT: 2 files merged, 4 bytes in 1 segment\n", "", record(0, 0x100, {0, 1, 2, 3}) + end_record},
        {"0xFF over other values is a conflict", {"@base.hex", "@patch.hex", "-o", "@OUT"}, 1, "", conflict, ""},
        {"--no-end-record leaves the file open", {"@seg03.hex", "-o", "@OUT", "--no-end-record"}, 0,
         "@OUT: 1 file merged, 4 bytes in 1 segment, start address " + start_03_text + "\n", "", data_0 + start_03},
        {"--end-record is the default", {"@plain.hex", "-o", "@OUT", "--end-record"}, 0,
         "@OUT: 1 file merged, 2 bytes in 1 segment\n", "", data_10 + end_record},
        {"an existing output is replaced whole", {"@plain.hex", "-o", "@OUT"}, 0,
         "@OUT: 1 file merged, 2 bytes in 1 segment\n", "", data_10 + end_record, std::string(4000, 'x') + "\n"},
        {"--force changes nothing", {"@plain.hex", "-o", "@OUT", "--force"}, 0,
         "@OUT: 1 file merged, 2 bytes in 1 segment\n", "", data_10 + end_record, "old\n"},
        {"a failed merge leaves the existing output", {"@base.hex", "@patch.hex", "-o", "@OUT"}, 1, "", conflict, "",
         "old\n"},
        {"a damaged input is a warning, and the output clean", {"@damaged.hex", "-o", "@OUT"}, 0,
         "@OUT: 1 file merged, 4 bytes in 1 segment\n",
         "tarvek merge: warning: " + damaged_summary + " (tarvek verify lists them)\n", data_0 + end_record},
        {"a damaged input under --strict", {"@damaged.hex", "@plain.hex", "-o", "@OUT", "--strict"}, 1, "",
         "tarvek merge: " + damaged_summary + " (--strict)\n", ""},
        {"--start-address and --start-from", {"@seg03.hex", "-o", "@OUT", "--start-address", "1", "--start-from",
         "@seg03.hex"}, 2, "", "tarvek merge: --start-address or --start-from, not both" + usage, ""},
        {"--start-from names no input", {"@seg03.hex", "-o", "@OUT", "--start-from", "@lin05.hex"}, 2, "",
         "tarvek merge: --start-from @lin05.hex is none of the FILEs" + usage, ""},
        {"--end-record and --no-end-record", {"@seg03.hex", "-o", "@OUT", "--end-record", "--no-end-record"}, 2, "",
         "tarvek merge: --end-record or --no-end-record, not both" + usage, ""},
    });
}

TEST(CliWriters, WriteCases) {
    const std::string usage =
        " (usage: tarvek write IMAGE.bin START -o FILE.hex [--append] [--fill N] [--start-address A] "
        "[--start-from FILE.hex] [--no-end-record] [--end-record] [--strict] [--quiet])\n";
    Files files = hex_inputs;
    files.push_back({"ff.bin", std::string(4, '\xFF')});
    files.push_back({"erased.bin", std::string(16, '\xFF') + "\x01\x02\x03\x04" + std::string(4, '\xFF')});
    files.push_back({"four.bin", "\x01\x02\x03\x04"});
    files.push_back({"fifteen.bin", std::string(15, '\x5A')});
    const std::string ff_at_08004400 = ":020000040800F2\n" + record(0, 0x4400, {0xFF, 0xFF, 0xFF, 0xFF});
    run_cases("write", files, {
        {"every byte, 0xFF too", {"@ff.bin", "0x08004400", "-o", "@OUT"}, 0,
         "@OUT: wrote 4 bytes for 0x08004400..0x08004403\n", "", ff_at_08004400 + end_record},
        {"--fill leaves out records of only that value",
         {"@erased.bin", "0x1000", "-o", "@OUT", "--fill", "0xFF"}, 0,
         "@OUT: wrote 8 of 24 bytes for 0x00001000..0x00001017 (records of fill 0xFF left out)\n", "",
         record(0, 0x1010, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}) + end_record},
        {"--fill of every byte: a file of no data, and the report says so",
         {"@ff.bin", "0x08004400", "-o", "@OUT", "--fill", "255"}, 0,
         "@OUT: wrote 0 of 4 bytes for 0x08004400..0x08004403 (records of fill 0xFF left out)\n", "", end_record},
        {"--start-from keeps a type 03 record", {"@four.bin", "0", "-o", "@OUT", "--start-from", "@seg03.hex"}, 0,
         "@OUT: wrote 4 bytes for 0x00000000..0x00000003, start address " + start_03_text + "\n", "",
         data_0 + start_03 + end_record},
        {"--start-from a file without one", {"@four.bin", "0", "-o", "@OUT", "--start-from", "@plain.hex"}, 0,
         "@OUT: wrote 4 bytes for 0x00000000..0x00000003\n", "", data_0 + end_record},
        {"--start-address writes type 05", {"@four.bin", "0", "-o", "@OUT", "--start-address", "0x10000100"}, 0,
         "@OUT: wrote 4 bytes for 0x00000000..0x00000003, start address 0x10000100\n", "",
         data_0 + start_05 + end_record},
        {"--no-end-record", {"@four.bin", "0", "-o", "@OUT", "--no-end-record"}, 0,
         "@OUT: wrote 4 bytes for 0x00000000..0x00000003\n", "", data_0},
        {"an existing output is replaced whole", {"@four.bin", "0", "-o", "@OUT"}, 0,
         "@OUT: wrote 4 bytes for 0x00000000..0x00000003\n", "", data_0 + end_record, start_05 + end_record},
        {"fewer than 16 bytes that end at the top of memory",
         {"@fifteen.bin", "0xFFFFFFF1", "-o", "@OUT"}, 0, "@OUT: wrote 15 bytes for 0xFFFFFFF1..0xFFFFFFFF\n", "",
         ":02000004FFFFFC\n" + record(0, 0xFFF1, Bytes(15, 0x5A)) + end_record},
        {"a damaged --start-from file under --strict",
         {"@four.bin", "0", "-o", "@OUT", "--start-from", "@damaged.hex", "--strict"}, 1, "",
         "tarvek write: @damaged.hex: 1 line passed over or taken in part, the first line 1: the checksum is wrong or "
         "missing (--strict)\n",
         ""},
        {"--start-address and --start-from", {"@four.bin", "0", "-o", "@OUT", "--start-address", "1", "--start-from",
         "@seg03.hex"}, 2, "", "tarvek write: --start-address or --start-from, not both" + usage, ""},
        {"--end-record and --no-end-record", {"@four.bin", "0", "-o", "@OUT", "--end-record", "--no-end-record"}, 2, "",
         "tarvek write: --end-record or --no-end-record, not both" + usage, ""},
    });
}

// --append adds records through the library's writer, to a file that takes
// more (no End Of File record unless --end-record), as often as asked.
TEST(CliWriters, WriteAppends) {
    const std::string ff = temp_path("ff.bin");
    const std::string four = temp_path("four.bin");
    write_bytes(ff, std::string(4, '\xFF'));
    write_bytes(four, "\x01\x02\x03\x04");
    const std::string seg03 = hex_file("seg03.hex", data_0 + start_03 + end_record);
    const std::string out = temp_path("appended.hex");
    std::remove(out.c_str());
    const std::string refused = "tarvek write: " + out +
                                ": cannot be appended to (it cannot be opened or written, or it already ends with an "
                                "End Of File record)\n";
    const std::string erased = temp_path("erased.bin");
    write_bytes(erased, std::string(16, '\xFF') + "\x01\x02\x03\x04" + std::string(4, '\xFF'));
    // The file after each step that adds to it.
    const std::string made = data_0;
    const std::string with_ff = made + ":020000040800F2\n" + record(0, 0x4400, {0xFF, 0xFF, 0xFF, 0xFF});
    // The library's writer cuts records of 16 from START and leaves out those of only the fill.
    const std::string with_fill = with_ff + record(0, 0x4418, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF});
    const std::string closed =
        with_fill + record(0, 0x4404, {1, 2, 3, 4}) + record(5, 0, {0x08, 0x00, 0x44, 0x00}) + end_record;
    struct Step {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
        std::string text;  // of the file after the step
    } steps[] = {
        {"a missing file is made, open for more", {"write", four, "0", "-o", out, "--append"}, 0,
         out + ": wrote 4 bytes for 0x00000000..0x00000003\n", "", made},
        {"bytes of 0xFF are appended too", {"write", ff, "0x08004400", "-o", out, "--append"}, 0,
         out + ": appended 4 bytes for 0x08004400..0x08004403\n", "", with_ff},
        {"--fill leaves out the writer's records of only that value",
         {"write", erased, "0x08004408", "-o", out, "--append", "--fill", "0xFF"}, 0,
         out + ": appended 8 of 24 bytes for 0x08004408..0x0800441F (records of fill 0xFF left out)\n", "",
         with_fill},
        {"a type 03 start record cannot be appended",
         {"write", four, "0x20", "-o", out, "--append", "--start-from", seg03}, 1, "",
         "tarvek write: " + out + ": a type 03 start record (" + start_03_text +
         ") cannot be appended; without --append the file is written whole with it\n",
         with_fill},
        {"--end-record closes it, after a type 05 start record",
         {"write", four, "0x08004404", "-o", out, "--append", "--start-address", "0x08004400", "--end-record"}, 0,
         out + ": appended 4 bytes for 0x08004404..0x08004407, start address 0x08004400\n", "", closed},
        {"after the End Of File record nothing more", {"write", four, "0x40", "-o", out, "--append"}, 1, "", refused,
         closed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Outcome outcome = run_tool(step.arguments);
        EXPECT_EQ(outcome.status, step.status);
        EXPECT_EQ(outcome.out, step.out);
        EXPECT_EQ(outcome.err, step.err);
        EXPECT_EQ(without_carriage_returns(read_bytes(out)), step.text);
    }
}

// A file read into a binary and written back from it, its start record
// taken from the original: the same image and the same start record, by
// diff; erased flash (0xFF) inside the data stays defined.
TEST(CliWriters, ReadAndWriteRoundTrip) {
    Bytes data(80);
    for (std::size_t index = 0; index < data.size(); ++index)
        data[index] = index >= 16 && index < 48 ? 0xFF : static_cast<std::uint8_t>(index);
    // Across a 64 KiB page, through 0x0800FFF8..0x08010047.
    const std::string original = hex_file(
        "original.hex", ":020000040800F2\n" + record(0, 0xFFF8, Bytes(data.begin(), data.begin() + 8)) +
                            ":020000040801F1\n" + record(0, 0x0000, Bytes(data.begin() + 8, data.begin() + 24)) +
                            record(0, 0x0010, Bytes(data.begin() + 24, data.begin() + 40)) +
                            record(0, 0x0020, Bytes(data.begin() + 40, data.end())) + start_03 + end_record);
    const std::string image = temp_path("round.bin");
    const std::string copy = temp_path("copy.hex");
    ASSERT_EQ(run_tool({"read", original, "-o", image}).status, 0);
    const Outcome written = run_tool({"write", image, "0x0800FFF8", "-o", copy, "--start-from", original});
    ASSERT_EQ(written.status, 0) << written.err;
    const Outcome compared = run_tool({"diff", original, copy});
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available (or under Wine)";
    std::vector<std::uint8_t> theirs_original, theirs_copy;
    ASSERT_TRUE(tarvek::test::srec_cat_image(original, 0x0800FFF0, 0x0801004F, 0x00, theirs_original));
    ASSERT_TRUE(tarvek::test::srec_cat_image(copy, 0x0800FFF0, 0x0801004F, 0x00, theirs_copy));
    EXPECT_TRUE(theirs_original == theirs_copy);
}

// What srec_cat makes of the files: no warning (it warns of a file without
// an End Of File record), the bytes of 0xFF as data, and the entry point of
// a type 03 record as CS:IP.
TEST(CliWriters, SrecCatReadsTheFilesAsWritten) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available (or under Wine)";
    const std::string ff = temp_path("ff.bin");
    write_bytes(ff, std::string(4, '\xFF'));
    const std::string seg03 = hex_file("seg03.hex", data_0 + start_03 + end_record);
    const std::string written = temp_path("written.hex");
    const std::string merged = temp_path("merged.hex");
    ASSERT_EQ(run_tool({"write", ff, "0x08004400", "-o", written}).status, 0);
    ASSERT_EQ(run_tool({"merge", seg03, "-o", merged}).status, 0);
    for (const std::string& file : {written, merged}) {
        SCOPED_TRACE(file);
        const std::string rewritten = temp_path("srec_cat.hex");
        const std::string errors = temp_path("srec_cat.err");
        ASSERT_EQ(tarvek::test::run_command("srec_cat '" + file + "' -intel -o '" + rewritten + "' -intel 2>'" +
                                            errors + "'"),
                  0);
        EXPECT_EQ(read_bytes(errors), "");
    }
    std::vector<std::uint8_t> theirs;
    ASSERT_TRUE(tarvek::test::srec_cat_image(written, 0x080043FE, 0x08004405, 0x00, theirs));
    EXPECT_EQ(theirs, (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    // srec_cat writes the entry point it reads as type 05: CS * 16 + IP of
    // the type 03 record, 0x00010100 (not 0x10000100).
    const std::string rewritten = temp_path("merged-again.hex");
    ASSERT_EQ(tarvek::test::run_command("srec_cat '" + merged + "' -intel -o '" + rewritten + "' -intel"), 0);
    EXPECT_NE(read_bytes(rewritten).find(":0400000500010100F5"), std::string::npos) << read_bytes(rewritten);
}

}  // namespace
