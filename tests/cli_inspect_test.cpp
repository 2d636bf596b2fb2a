// tarvek info and tarvek verify, run as a user runs them: the segments, the
// start record's type and the record counts that no export tells, the strict
// check of what the lenient reader passes over, and --json. Small inline
// fixtures show each case; the corpus of real files is checked against its
// manifest, which was written by hand from other tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/hex_text.h"
#include "tests/support/tool_runner.h"

namespace {

using tarvek::test::hex32;
using tarvek::test::hex_file;
using tarvek::test::Outcome;
using tarvek::test::end_record;
using tarvek::test::read_bytes;
using tarvek::test::record;
using tarvek::test::run_tool;
using tarvek::test::RunningTool;
using tarvek::test::without_carriage_returns;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

// The part of the output from the line beginning with `from` up to (not
// including) the line beginning with `to`; "" when `from` is missing.
std::string section(const std::string& out, const std::string& from, const std::string& to) {
    // The leading newline ties the match to the start of a line, so the same words inside another
    // line don't count. A section on the very first line of the output, with no newline before it,
    // would not be found.
    const std::size_t begin = out.find("\n" + from);
    if (begin == std::string::npos) return "";
    // The search starts after the newline that begin stands on, so the two labels may even be the
    // same word.
    const std::size_t end = out.find("\n" + to, begin + 1);
    // The length end - begin takes in the newline that closes the section. In "x\nab\ncd\n" with
    // from "ab" and to "cd", begin is 1 and end is 4, so the result is the 3 characters "ab\n".
    // When the closing label is missing, the rest of the output is returned.
    return out.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

// ---- info: segments

TEST(CliInfo, SegmentsAsTable) {
    // Addresses in the expected lines are inclusive at both ends and sorted upward, whatever the
    // file order. In the wrapping case the base 0xFFFF0000 plus 0xFFFE gives 0xFFFFFFFE, so four
    // bytes fill the last two addresses and then 0 and 1, which print first. In the segment base
    // case 0x1000 * 16 + 0xFFFF is 0x1FFFF, and the second byte lands at 0x20000 instead of going
    // back to 0x10000.
    struct Case {
        const char* what;
        const char* hex;
        const char* segments;  // the "segments:" lines, exactly
    } cases[] = {
        {"a gap between records", ":020000001122CB\n:0101000033CB\n:00000001FF\n",
         "segments:        2\n"
         "  0x00000000..0x00000001  2 bytes\n"
         "  0x00000100..0x00000100  1 bytes\n"},
        {"adjacent records merge, in file order or not",
         ":020000000102FB\n:020002000304F5\n:0100100005EA\n:02000E000607E3\n:00000001FF\n",
         "segments:        2\n"
         "  0x00000000..0x00000003  4 bytes\n"
         "  0x0000000E..0x00000010  3 bytes\n"},
        {"overlapping records make one segment", ":020000001122CB\n:010001009965\n:00000001FF\n",
         "segments:        1\n"
         "  0x00000000..0x00000001  2 bytes\n"},
        {"a record wrapping through 0xFFFFFFFF", ":02000004FFFFFC\n:04FFFE0001020304F5\n:00000001FF\n",
         "segments:        2\n"
         "  0x00000000..0x00000001  2 bytes\n"
         "  0xFFFFFFFE..0xFFFFFFFF  2 bytes\n"},
        {"linear bases 256 MB apart",
         ":020000040003F7\n:02C0000001023B\n:020000041000EA\n:0410140001020304CE\n:00000001FF\n",
         "segments:        2\n"
         "  0x0003C000..0x0003C001  2 bytes\n"
         "  0x10001014..0x10001017  4 bytes\n"},
        {"a segment base: the record runs on past its 64 KiB segment",
         ":020000021000EC\n:02FFFF000102FD\n:00000001FF\n",
         "segments:        1\n"
         "  0x0001FFFF..0x00020000  2 bytes\n"},
        {"an invalid pair ends what the record stores", ":040000001122XX4452\n:00000001FF\n",
         "segments:        1\n"
         "  0x00000000..0x00000001  2 bytes\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = run_tool({"info", hex_file("segments.hex", row.hex)});
        // A failed ASSERT leaves the test function, so later rows are not run; the EXPECT below
        // lets the loop go on.
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // This relies on info printing the record types straight after the segments. Another line
        // put between them would become part of the section and fail each row.
        EXPECT_EQ(section(outcome.out, "segments:", "record types:"), row.segments) << outcome.out;
    }
}

// The reports' bytes as they arrive in a file: on Windows every line ends
// in CR LF as the C runtime's text mode writes it (the command makes the
// line ends itself), natively in LF alone. Two thousand segments make
// info's and diff's text longer than one of the command's blocks.
TEST(CliReports, LineEndsAreTheSystems) {
    std::string many;
    std::string other;
    for (unsigned index = 0; index < 2000; ++index) {
        many += record(0x00, index * 32, {0x01, 0x02});
        other += record(0x00, index * 32, {0x01, 0x03});
    }
    const std::string first = hex_file("line-ends-first.hex", ":020000040001F9\n" + many + end_record);
    const std::string second = hex_file("line-ends-second.hex", ":020000040001F9\n" + other + end_record);
    const std::string output = temp_path("line-ends-report.txt");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {"info", {"info", first}, 0},
        {"info --json", {"info", first, "--json"}, 0},
        {"diff", {"diff", first, second}, 1},
        {"verify", {"verify", first}, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        {
            RunningTool tool(row.arguments, "", output);
            ASSERT_TRUE(tool.started());
            ASSERT_EQ(tool.wait(), row.status);
        }
        const std::string bytes = read_bytes(output);
        std::size_t lines = 0;
        for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
            ++lines;
#if defined(_WIN32)
            ASSERT_TRUE(at > 0 && bytes[at - 1] == '\r') << "a line end without CR at " << at;
            ASSERT_TRUE(at < 2 || bytes[at - 2] != '\r') << "CR CR LF at " << at;
#endif
        }
#if defined(_WIN32)
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), static_cast<std::ptrdiff_t>(lines));
#else
        EXPECT_EQ(bytes.find('\r'), std::string::npos);
#endif
        EXPECT_EQ(without_carriage_returns(bytes), run_tool(row.arguments).out);
        if (std::string(row.what) == "info") {
            EXPECT_GT(lines, 2000u);
        }
    }
}

// ---- what the lenient reader passed over: a warning, or under --strict an error

TEST(CliLenientReading, WarnsOnceOrFailsUnderStrict) {
    const std::string clean = hex_file("clean.hex", ":0100000011EE\n:00000001FF\n");
    struct Case {
        const char* what;
        const char* hex;
        const char* reason;  // the warning's end; null for a file read as it stands
    } cases[] = {
        {"a clean file", ":0100000011EE\n:00000001FF\n", nullptr},
        {"a file cut short in a record, as by a killed writer",
         ":10000000000102030405060708090A0B0C0D0E0F78\n:100010000001020304",
         "1 line passed over or taken in part, the first line 2: the data ends before the byte count"},
        {"a wrong record checksum", ":0100000011EE\n:0100010022DC\n:0100020033CB\n:00000001FF\n",
         "1 line passed over or taken in part, the first line 3: the checksum is wrong or missing"},
        {"a line without the start code", "hello\n:0100000011EE\n:00000001FF\n",
         "1 line passed over or taken in part, the first line 1: no start code ':'"},
        {"lines after the End Of File record", ":0100000011EE\n:00000001FF\ngarbage\nmore\n",
         "2 lines passed over or taken in part, the first line 3: after the End Of File record"},
        {"an incomplete start record", ":0100000011EE\n:0400000501020\n",
         "1 line passed over or taken in part, the first line 2: a start record with fewer than four bytes"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string file = hex_file("lenient.hex", row.hex);
        const std::string summary = row.reason ? file + ": " + row.reason : "";
        for (const std::string command : {"info", "diff"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> arguments{command, file};
            if (command == "diff") arguments.push_back(clean);
            const Outcome lenient = run_tool(arguments);
            EXPECT_EQ(lenient.err, row.reason ? "tarvek " + command + ": warning: " + summary +
                                                     " (tarvek verify lists them)\n"
                                               : "");
            EXPECT_NE(lenient.out, "");
            arguments.push_back("--strict");
            const Outcome strict = run_tool(arguments);
            if (!row.reason) {
                EXPECT_EQ(strict.err, "");
                continue;
            }
            EXPECT_EQ(strict.status, command == "diff" ? 2 : 1);
            EXPECT_EQ(strict.err, "tarvek " + command + ": " + summary + " (--strict)\n");
            EXPECT_EQ(strict.out, "");
        }
    }
}

// The checksums of a file with an invalid pair are the library's: its read
// of one 64 KiB piece on its own takes a record's pairs past an invalid pair
// below that piece, which the image (read from below) does not hold. Those
// of other files come from the image, and equal the library's as well, a
// wrong record checksum (which both take as it is) included.
TEST(CliLenientReading, ChecksumsOfADamagedFileAreTheLibrarys) {
    // AA at 0xFFFE, an invalid pair at 0xFFFF, CC DD at 0x10000 that only a
    // read of the block above takes, EE at 0x10005.
    const std::string damaged =
        hex_file("bad-pair.hex", ":04FFFE00AAGGCCDD00\n:020000040001F9\n:01000500EE0C\n:00000001FF\n");
    const std::string clean = hex_file("clean.hex", ":01FFFE00AA58\n:020000040001F9\n:01000500EE0C\n:00000001FF\n");
    const std::string wrong_checksum =
        hex_file("wrong-checksum.hex", ":01FFFE00AA59\n:020000040001F9\n:01000500EE0C\n:00000001FF\n");
    struct Case {
        const std::string& file;
        const char* byte_sum;  // over 0xFFFE..0x10005, as the library answers
        const char* word_sum;
    } cases[] = {
        {damaged, "0x0000073D", "0x77CCFFFD"},
        {clean, "0x00000792", "0xAAEEFFFD"},
        {wrong_checksum, "0x00000792", "0xAAEEFFFD"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.file);
        const Outcome sums = run_tool({"checksum", row.file, "0xFFFE", "0x10005"});
        EXPECT_EQ(sums.out, std::string("byte checksum: ") + row.byte_sum + "\nword checksum: " + row.word_sum + "\n");
        const Outcome info = run_tool({"info", row.file});
        EXPECT_EQ(section(info.out, "byte checksum:", "segments:"),
                  std::string("byte checksum:   ") + row.byte_sum + "\nword checksum:   " + row.word_sum + "\n");
    }
}

// A binary image given where a HEX file belongs is no empty image.
TEST(CliLenientReading, LinesWithoutARecordAreNoHexFile) {
    const std::string binary = temp_path("image.bin");
    write_bytes(binary, std::string("\x7F" "ELF\n\x00\xFF\n", 7));
    const std::string clean = hex_file("clean.hex", ":0100000011EE\n:00000001FF\n");
    const Outcome outcome = run_tool({"diff", clean, binary});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "tarvek diff: " + binary + ": no Intel HEX record found\n");
    EXPECT_EQ(outcome.out, "");
}

// ---- info: the start record, by the start-address reader's own rule

TEST(CliInfo, StartRecordTypes) {
    const std::string data = ":0100000001FE\n";
    const std::string linear = ":0400000508000101ED\n";   // 0x08000101
    const std::string segment = ":040000031000FC00ED\n";  // 1000:FC00
    const std::string end = ":00000001FF\n";
    const std::string linear_lines = "start address:   0x08000101\n";
    const std::string segment_lines = "start address:   0x1000FC00\n";
    const std::string linear_record = "start record:    type 05\n";
    const std::string segment_record =
        "start record:    type 03, segment:offset 0x1000:0xFC00, linear address 0x0001FC00\n";
    struct Case {
        const char* what;
        std::string hex;
        std::string start_lines;  // "start address:" and, when there is one, "start record:"
    } cases[] = {
        {"type 05", data + linear + end, linear_lines + linear_record},
        {"type 03", data + segment + end, segment_lines + segment_record},
        {"the last one wins: 03 after 05", data + linear + segment + end, segment_lines + segment_record},
        {"the last one wins: 05 after 03", data + segment + linear + end, linear_lines + linear_record},
        {"none", data + end, "start address:   none\n"},
        {"a start record and no data", linear + end, linear_lines + linear_record},
        {"after the End Of File line it is not read", data + linear + end + segment, linear_lines + linear_record},
        // The start-address reader stops only at the upper-case line.
        {"after a lower-case End Of File record it still counts", data + linear + ":00000001ff\n" + segment,
         segment_lines + segment_record},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = run_tool({"info", hex_file("start.hex", row.hex)});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string start = section(outcome.out, "start address:", "byte checksum:");
        const std::string record = section(outcome.out, "start record:", "segments:");
        EXPECT_EQ(start + record, row.start_lines) << outcome.out;
    }
}

// ---- verify: one line per problem, then the whole file's own cases

// The "line N: SEVERITY: KIND" beginnings of the problem lines.
std::vector<std::string> problem_lines(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test. The space after "line" belongs to it, and summary lines such as "library
        // result:" are passed over.
        if (line.rfind("line ", 0) != 0) continue;
        const std::size_t kind_end = line.find(':', line.find(':', line.find(':') + 1) + 1);
        found.push_back(line.substr(0, kind_end));
    }
    return found;
}

// The rows are the lines of a single file, so their order matters: the overlap row needs the first
// row's bytes at 0 and 1, and the last row needs the End Of File row before it. Each bad line
// yields one problem; the last one also reuses address 0 but is reported just as
// after_end_of_file. A row added, removed or moved shifts the line numbers and may change the
// error total and library range checked below.
TEST(CliVerify, ProblemsAsTable) {
    struct Row {
        std::string line;
        const char* problem;  // "SEVERITY: KIND", or "" for a good line
    };
    // 3001 characters with the colon.
    const std::string long_line = ":" + std::string(3000, '0');
    const Row rows[] = {
        {":020000001122CB", ""},
        {":02004000AABB58", "error: checksum"},
        {":0200020033G485", "error: invalid_digit"},
        {":0200030033", "error: byte_count"},
        {":0100040044B7FF", "error: byte_count"},
        {"0100050055A5", "error: no_start_code"},
        {":01X0000011EE", "error: invalid_digit"},
        {":0100", "error: truncated"},
        {":020000060000F8", "error: record_type"},
        {":03000004000000F9", "error: record_type"},
        {":010001009965", "error: overlap"},
        {"", ""},
        {long_line, "error: long_line"},
        // Line numbers after a line that the reader splits stay right.
        {":10002000000102030405060708090A0B0C0D0E0F59", "error: checksum"},
        {":00000001FF", ""},
        {":0100000001FE", "error: after_end_of_file"},
    };
    // The same problems, line numbers and totals must come out for both line ends, so a CR must
    // not be taken for a bad digit or an extra character.
    for (const char* line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
        std::string text;
        std::vector<std::string> expected;
        for (std::size_t index = 0; index < std::size(rows); ++index) {
            text += rows[index].line + line_end;
            if (rows[index].problem[0] != '\0')
                expected.push_back("line " + std::to_string(index + 1) + ": " + rows[index].problem);
        }
        const Outcome outcome = run_tool({"verify", hex_file("problems.hex", text)});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(problem_lines(outcome.out), expected) << outcome.out;
        // What a host gets: the data of the records the reader keeps.
        EXPECT_NE(outcome.out.find("library result:  0\nlibrary range:   0x00000000..0x00000041\n"), std::string::npos)
            << outcome.out;
        // Of the 16 rows, three are good (the first, the blank one and the End Of File record),
        // which leaves 13 errors. No warning is due, since the End Of File record is there.
        EXPECT_NE(outcome.out.find("result:          13 errors, 0 warnings\n"), std::string::npos) << outcome.out;
    }
}

TEST(CliVerify, WholeFileCases) {
    struct Case {
        const char* what;
        std::string hex;
        int status;
        std::string expected;  // a part of the output
    } cases[] = {
        {"clean", ":020000001122CB\n:00000001FF\n", 0,
         "library start:   none\nresult:          0 errors, 0 warnings\n"},
        {"no End Of File record: a warning after the last line", ":020000001122CB\n:0101000033CB\n", 0,
         "line 3: warning: no_end_of_file: "},
        {"no data: the library's message beside it", ":0400000508000101ED\n:00000001FF\n", 0,
         "library result:  3 (No data in selected range.)\nlibrary range:   none\nlibrary start:   0x08000101\n"},
        // As the library reads it: the mark is no part of line 1, so no stray line.
        {"a byte-order mark before the first record", "\xEF\xBB\xBF:020000040800F2\n:020000001122CB\n:00000001FF\n",
         0, "library range:   0x08000000..0x08000001\nlibrary start:   none\nresult:          0 errors, 0 warnings\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = run_tool({"verify", hex_file("whole.hex", row.hex)});
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_NE(outcome.out.find(row.expected), std::string::npos) << outcome.out;
    }
    const Outcome missing = run_tool({"verify", temp_path("missing.hex")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tarvek verify: " + temp_path("missing.hex") + ": Unable to open file for reading.\n");
}

// A file in which the reader finds not one record is no HEX file with
// faults: one line says so, instead of a problem for every line.
// S-records: each line the lenient reading passed over or took in part,
// the S5 count held against the data records, and a missing termination
// record warned of; the library, which reads Intel HEX only, has no view.
TEST(CliVerify, SRecordProblems) {
    const std::string header = "S00600004844521B\n";
    const std::string first = "S1130000000102030405060708090A0B0C0D0E0F74\n";
    const std::string second_bad_checksum = "S1130010000102030405060708090A0B0C0D0E0F00\n";
    const std::string file = hex_file(
        "problems.s19", header + first + second_bad_checksum + "S5030003F9\n");
    const Outcome outcome = run_tool({"verify", file});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "file:            " + file +
                               "\nformat:          S-records (which the library does not read)\n"
                               "line 3: error: bad_checksum: the checksum is wrong or missing\n"
                               "line 4: error: wrong_count: a record count that disagrees with the data records "
                               "before it\n"
                               "line 5: warning: no_termination: no termination record (S7, S8 or S9): the file "
                               "may be cut short\n"
                               "result:          2 errors, 1 warning\n");
    // As standard input, so that no path needs escaping in the JSON.
    const std::string clean = hex_file("clean.s19", header + first + "S5030001FB\nS9030000FC\n");
    const Outcome passed = run_tool({"verify", "--json", "-"}, clean);
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_EQ(passed.out,
              "{\"file\":\"standard input\",\"format\":\"srec\",\"library\":null,\"lines\":4,\"problem_count\":0,"
              "\"problems\":[],\"errors\":0,\"warnings\":0}\n");
}

TEST(CliVerify, AFileWithoutRecordsIsNoHexFile) {
    std::string binary(4096, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 % 256);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a binary image", binary},
        {"empty", ""},
        {"blank lines", "\n\r\n\n"},
        {"text", "firmware 1.2\nbuilt today\n"},
        {"start codes without a header", ":\n:0100\n:XY000000\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = temp_path("no-records.bin");
        write_bytes(path, row.bytes);
        const Outcome outcome = run_tool({"verify", path});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "tarvek verify: " + path + ": no Intel HEX record found\n");
    }
}

// The first 100 problems and the count of the rest; --all lists every one,
// in the text and in --json alike.
TEST(CliVerify, AtMostAHundredProblemsUnlessAll) {
    struct Case {
        std::size_t problems;
        bool all;
        bool json;
        std::size_t listed;
        std::string more;  // the text's line after the listed ones, "" for none
    } cases[] = {
        {101, false, false, 100, "... and 1 more problem (--all shows every one)\n"},
        {250, false, false, 100, "... and 150 more problems (--all shows every one)\n"},
        {250, true, false, 250, ""},
        {101, false, true, 100, ""},
        {250, true, true, 250, ""},
    };
    for (const Case& row : cases) {
        const std::string count = std::to_string(row.problems);
        SCOPED_TRACE(count + (row.all ? " --all" : "") + (row.json ? " --json" : ""));
        // A byte with a wrong checksum on every line, each at its own
        // address, then the End Of File record.
        std::string text;
        for (std::size_t i = 0; i < row.problems; ++i) {
            char line[32];
            const unsigned sum = 1 + (i >> 8) + (i & 0xFF);
            std::snprintf(line, sizeof line, ":01%04X0000%02X\n", static_cast<unsigned>(i), (0x101 - sum) & 0xFF);
            text += line;
        }
        std::vector<std::string> arguments{"verify", hex_file("bad.hex", text + ":00000001FF\n")};
        if (row.all) arguments.push_back("--all");
        if (row.json) arguments.push_back("--json");
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        if (!row.json) {
            EXPECT_EQ(problem_lines(outcome.out).size(), row.listed) << outcome.out;
            EXPECT_NE(outcome.out.find("\n" + row.more + "result:          " + count + " errors, 0 warnings\n"),
                      std::string::npos)
                << outcome.out;
            continue;
        }
        std::size_t listed = 0;
        for (std::size_t at = outcome.out.find("{\"line\":"); at != std::string::npos;
             at = outcome.out.find("{\"line\":", at + 1))
            ++listed;
        EXPECT_EQ(listed, row.listed) << outcome.out;
        EXPECT_NE(outcome.out.find(",\"problem_count\":" + count + ",\"problems\":["), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("],\"errors\":" + count + ",\"warnings\":0}"), std::string::npos) << outcome.out;
    }
}

// ---- --json: exact text for small fixtures read from standard input (so
// that no path needs escaping), and natively a real parser over the corpus

TEST(CliJson, ExactObjects) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string hex;
        int status;
        std::string json;
    } cases[] = {
        {"info, type 03 start", {"info", "--json", "-"},
         ":020000001122CB\n:0101000033CB\n:040000031000FC00ED\n:00000001FF\n", 0,
         "{\"file\":\"standard input\",\"lowest_address\":0,\"highest_address\":256,"
         "\"start_address\":{\"value\":268499968,\"record_type\":3,\"segment\":4096,\"offset\":64512,"
         "\"linear_address\":130048},\"byte_checksum\":64872,\"word_checksum\":1159921599,"
         "\"segments\":[{\"first_address\":0,\"last_address\":1,\"length\":2},"
         "{\"first_address\":256,\"last_address\":256,\"length\":1}],"
         "\"record_types\":{\"00\":2,\"01\":1,\"03\":1},\"end_of_file\":true}\n"},
        {"info, no start address", {"info", "-", "--json"}, ":020000001122CB\n", 0,
         "{\"file\":\"standard input\",\"lowest_address\":0,\"highest_address\":1,\"start_address\":null,"
         "\"byte_checksum\":51,\"word_checksum\":287506431,"
         "\"segments\":[{\"first_address\":0,\"last_address\":1,\"length\":2}],"
         "\"record_types\":{\"00\":1},\"end_of_file\":false}\n"},
        {"info, a start record and no data", {"info", "--json", "-"}, ":0400000501020304ED\n:00000001FF\n", 0,
         "{\"file\":\"standard input\",\"lowest_address\":null,\"highest_address\":null,"
         "\"start_address\":{\"value\":16909060,\"record_type\":5},\"byte_checksum\":null,\"word_checksum\":null,"
         "\"segments\":[],\"record_types\":{\"01\":1,\"05\":1},\"end_of_file\":true}\n"},
        {"verify, one error and one warning", {"verify", "--json", "-"}, ":020000001122CC\n", 1,
         "{\"file\":\"standard input\",\"format\":\"ihex\",\"library\":{\"result\":0,\"message\":\"\","
         "\"lowest_address\":0,\"highest_address\":1,\"start_address\":null},\"lines\":1,\"problem_count\":2,\"problems\":["
         "{\"line\":1,\"severity\":\"error\",\"kind\":\"checksum\","
         "\"message\":\"checksum 0xCC, the record's bytes want 0xCB\"},"
         "{\"line\":2,\"severity\":\"warning\",\"kind\":\"no_end_of_file\","
         "\"message\":\"no End Of File record (the reader takes the file's end for it)\"}],"
         "\"errors\":1,\"warnings\":1}\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = run_tool(row.arguments, hex_file("json.hex", row.hex));
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_EQ(outcome.out, row.json);
    }
}

// ---- the corpus of real files

struct ManifestRow {
    std::string file;
    std::string record_types;  // "00x907,01x1,04x2"
    // Both addresses are inclusive, as info prints them.
    std::uint32_t lowest;
    std::uint32_t highest;
};

std::vector<ManifestRow> manifest() {
    std::vector<ManifestRow> rows;
    // If the file can't be opened, the reads below fail and the list comes back empty, which the
    // caller turns into a skipped test.
    std::ifstream in(tarvek::test::corpus_dir() + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        // The ninth column is the last one read below, so shorter rows, blank lines among them,
        // are dropped before fields[8] is touched.
        if (fields.size() < 9) continue;
        // The address columns are read as hexadecimal, with or without a 0x prefix. Text that is
        // no number makes std::stoul throw, which fails the test instead of giving a wrong
        // address.
        rows.push_back({fields[0], fields[6], static_cast<std::uint32_t>(std::stoul(fields[7], nullptr, 16)),
                        static_cast<std::uint32_t>(std::stoul(fields[8], nullptr, 16))});
    }
    return rows;
}

// "00x907,01x1" as info words it: "00: 907, 01: 1".
std::string as_info_counts(const std::string& manifest_counts) {
    std::string counts;
    std::istringstream items(manifest_counts);
    for (std::string item; std::getline(items, item, ',');) {
        const std::size_t cross = item.find('x');
        // The separator goes before each item but the first, so none is left at the end. The items
        // keep the manifest's order, which must therefore be the order info prints.
        counts += (counts.empty() ? "" : ", ") + item.substr(0, cross) + ": " + item.substr(cross + 1);
    }
    return counts;
}

TEST(CliCorpus, InfoAgreesWithTheManifestAndVerifyFindsNoErrors) {
    const std::vector<ManifestRow> rows = manifest();
    // A checkout without the corpus skips the test instead of failing it.
    if (rows.empty()) GTEST_SKIP() << "corpus not found";
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = tarvek::test::corpus_dir() + "/" + row.file;
        const Outcome info = run_tool({"info", path});
        ASSERT_EQ(info.status, 0) << info.err;
        // The newlines on both sides make these whole-line matches. Without the last one, a record
        // count of 90 would also be found in 907.
        EXPECT_NE(info.out.find("\nlowest address:  " + hex32(row.lowest) + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("\nhighest address: " + hex32(row.highest) + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("\nrecord types:    " + as_info_counts(row.record_types) + "\n"), std::string::npos)
            << info.out;
        // Published files: nothing wrong in them but, in one, the missing End
        // Of File record.
        const Outcome verify = run_tool({"verify", path});
        EXPECT_EQ(verify.status, 0) << verify.out;
        // The text stops after "0 errors, " so that the number of warnings stays open.
        EXPECT_NE(verify.out.find("\nresult:          0 errors, "), std::string::npos) << verify.out;
    }
}

TEST(CliCorpus, SegmentsAndStartRecordsOfNamedFiles) {
    if (tarvek::test::corpus_files().empty()) GTEST_SKIP() << "corpus not found";
    struct Case {
        const char* file;
        // The labels are chosen per row. The first row runs from the start record to the record
        // types and so checks the segments too; there 0x3F89B - 0x3C000 + 1 = 0x389C, the 14492
        // bytes expected.
        std::string from, to;  // the section of the output between these lines
        std::string expected;
    } cases[] = {
        // Two segments, not one range with a 256 MB gap.
        {"nrf51_keil_dfu_bootloader_type04_type05_uicr_gap.hex", "start record:", "record types:",
         "start record:    type 05\n"
         "segments:        2\n"
         "  0x0003C000..0x0003F89B  14492 bytes\n"
         "  0x10001014..0x10001017  4 bytes\n"},
        {"avr_optiboot_atmega1280_type02_type03_crlf.hex", "start address:", "byte checksum:",
         "start address:   0x1000FC00\n"},
        {"avr_optiboot_atmega1280_type02_type03_crlf.hex", "start record:", "segments:",
         "start record:    type 03, segment:offset 0x1000:0xFC00, linear address 0x0001FC00\n"},
        // Two type 03 records: the second is the one the library returns.
        {"samd21_m0_bootloader_plus_app_two_type03_gap.hex", "start record:", "segments:",
         "start record:    type 03, segment:offset 0x0000:0x4335, linear address 0x00004335\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.file);
        const Outcome info = run_tool({"info", tarvek::test::corpus_dir() + "/" + row.file});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(section(info.out, row.from, row.to), row.expected) << info.out;
    }
}

TEST(CliCorpus, JsonParsesNatively) {
    const std::vector<std::string> files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    if (!tarvek::test::have_tool("python3")) GTEST_SKIP() << "python3 not available (or under Wine)";
    // One object a line, info and verify for each file, read by one parser:
    // the segments run from the lowest address to the highest, apart and in
    // order, and verify finds no error where the library reads the data.
    const std::string check =
        "import json,sys\n"
        "objects=[json.loads(line) for line in sys.stdin]\n"
        "assert len(objects)==" + std::to_string(2 * files.size()) + "\n"
        "for d in objects:\n"
        " if 'segments' in d:\n"
        "  s=d['segments']\n"
        "  assert s[0]['first_address']==d['lowest_address'] and s[-1]['last_address']==d['highest_address']\n"
        "  assert all(a['last_address']+1<b['first_address'] for a,b in zip(s,s[1:]))\n"
        "  assert all(x['length']==x['last_address']-x['first_address']+1 for x in s)\n"
        " else:\n"
        "  assert d['errors']==0 and d['library']['result']==0\n";
    const std::string script = temp_path("check_json.py");
    write_bytes(script, check);
    const std::string tool = "'" + tarvek::test::tool_path() + "'";
    std::string command = "{";
    for (const std::string& name : files) {
        const std::string path = "'" + tarvek::test::corpus_dir() + "/" + name + "'";
        command += " " + tool + " info --json " + path + "; " + tool + " verify --json " + path + ";";
    }
    command += " } | python3 '" + script + "'";
    EXPECT_EQ(tarvek::test::run_command(command), 0);
}

}  // namespace
