// The command-line host tarvek, run as a user runs it (a separate process
// beside this test program: tarvek, or tarvek.exe under Wine): its output,
// its error lines and exit status, and the files it writes, read back through
// the library and, natively, by srec_cat.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/library.h"
#include "tests/support/sanitizers.h"
#include "tests/support/tool_runner.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
// POSIX leaves the declaration of environ to the program. AnInterruptedWriteLeavesNothingBehind
// passes it to posix_spawn so that the child gets this process's environment.
extern char** environ;

// Creates the file if need be and sets its length: a sparse file.
int truncate_or_create(const std::string& path, std::uint64_t size) {
    // There is no O_TRUNC: ftruncate below sets the length whether the file is new or old. Bytes
    // gained by lengthening read as zero and need no writing.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (descriptor < 0) return -1;
    const int result = ftruncate(descriptor, static_cast<off_t>(size));
    close(descriptor);
    return result;
}
#endif

namespace {

using tarvek::test::library;
using tarvek::test::hex_file;
using tarvek::test::Outcome;
using tarvek::test::run_tool;
using tarvek::test::tool_path;
using tarvek::test::read_bytes;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

// Bytes 01 02 03 04 05 06 at 0..5 and a start address.
const char* const six_bytes =
    ":06000000010203040506E5\n"
    ":0400000508000000EF\n"
    ":00000001FF\n";

// ---- output and exit status, command line by command line

struct CommandCase {
    // Goes into SCOPED_TRACE, so a failed expectation names its row.
    const char* what;
    std::vector<std::string> arguments;  // "@F" stands for the fixture file
    // 0 for success, 1 for work that failed (a missing file, no data, a refused output), 2 for a
    // command line that could not be understood.
    int status;
    std::string out;  // exact stdout
    std::string err;  // exact stderr
};

// Takes the arguments by value, so the table row stays as written and only the copy is changed. An
// argument is replaced only when it is exactly "@F"; the same text inside a longer argument stays.
std::vector<std::string> with_fixture(std::vector<std::string> arguments, const std::string& fixture) {
    for (std::string& argument : arguments)
        if (argument == "@F") argument = fixture;
    return arguments;
}

TEST(Cli, CommandsAsTable) {
    const std::string file = hex_file("six.hex", six_bytes);
    const std::string missing = temp_path("missing.hex");
    const std::string only_end = hex_file("end.hex", ":00000001FF\n");
    const std::string no_start = hex_file("nostart.hex", ":06000000010203040506E5\n");
    const std::string image_file = temp_path("four.bin");
    write_bytes(image_file, "\x01\x02\x03\x04");
    const std::string folder = temp_path("a-folder");
    std::filesystem::create_directories(folder);
    const CommandCase cases[] = {
        {"info", {"info", "@F"}, 0,
         "file:            " + file + "\n"
         "lowest address:  0x00000000\n"
         "highest address: 0x00000005\n"
         "start address:   0x08000000\n"
         "byte checksum:   0x00000015\n"
         "word checksum:   0x06090303\n"
         "start record:    type 05\n"
         "segments:        1\n"
         "  0x00000000..0x00000005  6 bytes\n"
         "record types:    00: 1, 01: 1, 05: 1\n"
         "end of file:     yes\n",
         ""},
        {"info without a start address", {"info", no_start}, 0,
         "file:            " + no_start + "\n"
         "lowest address:  0x00000000\n"
         "highest address: 0x00000005\n"
         "start address:   none\n"
         "byte checksum:   0x00000015\n"
         "word checksum:   0x06090303\n"
         "segments:        1\n"
         "  0x00000000..0x00000005  6 bytes\n"
         "record types:    00: 1\n"
         "end of file:     no (no End Of File record)\n",
         ""},
        {"info, missing file", {"info", missing}, 1, "", "tarvek info: " + missing + ": Unable to open file for reading.\n"},
        {"info, no data records", {"info", only_end}, 0,
         "file:            " + only_end + "\n"
         "lowest address:  none (no data records)\n"
         "highest address: none\n"
         "start address:   none\n"
         "byte checksum:   none\n"
         "word checksum:   none\n"
         "segments:        0\n"
         "record types:    01: 1\n"
         "end of file:     yes\n",
         ""},
        {"info, no record at all", {"info", image_file}, 1, "", "tarvek info: " + image_file + ": no Intel HEX record found\n"},
        {"checksum over the data", {"checksum", "@F", "0", "3"}, 0,
         "byte checksum: 0x0000000A\nword checksum: 0x01020304\n", ""},
        {"checksum, undefined bytes count as 0xFF", {"checksum", "@F", "0x0", "0x7"}, 0,
         "byte checksum: 0x00000213\nword checksum: 0x06090303\n", ""},
        {"checksum, decimal and hex mixed", {"checksum", "@F", "0", "0X5"}, 0,
         "byte checksum: 0x00000015\nword checksum: 0x06090303\n", ""},
        {"checksum, range wrapping through 0xFFFFFFFF", {"checksum", "@F", "0xFFFF0010", "5"}, 0,
         "byte checksum: 0x00000015\nword checksum: 0x06090303\n", ""},
        {"checksum, no data in range", {"checksum", "@F", "0x100", "0x1FF"}, 0,
         "byte checksum: 0x00000000\nword checksum: 0x00000000\n", ""},
        {"checksum, missing file", {"checksum", missing, "0", "5"}, 1, "",
         "tarvek checksum: " + missing + ": Unable to open file for reading.\n"},
        {"checksum, number too large", {"checksum", "@F", "0", "4294967296"}, 2, "",
         "tarvek checksum: LAST is not a number 0..4294967295 (0x... or decimal): '4294967296' "
         "(usage: tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict])\n"},
        {"checksum, not a number", {"checksum", "@F", "0xG", "5"}, 2, "",
         "tarvek checksum: FIRST is not a number 0..4294967295 (0x... or decimal): '0xG' "
         "(usage: tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict])\n"},
        {"checksum, bare hex digits are not a number", {"checksum", "@F", "FF", "5"}, 2, "",
         "tarvek checksum: FIRST is not a number 0..4294967295 (0x... or decimal): 'FF' "
         "(usage: tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict])\n"},
        // A leading zero is refused: read as decimal, an address in the form
        // other tools print (08000000) would land somewhere else entirely.
        {"checksum, a leading zero is refused", {"checksum", "@F", "0", "08000000"}, 2, "",
         "tarvek checksum: LAST has a leading zero: '08000000' (0x08000000 if it is hexadecimal, "
         "8000000 if decimal) (usage: tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict])\n"},
        {"checksum, two leading zeros", {"checksum", "@F", "00", "5"}, 2, "",
         "tarvek checksum: FIRST has a leading zero: '00' (0x00 if it is hexadecimal, "
         "0 if decimal) (usage: tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict])\n"},
        {"checksum, leading zeros after 0x are hexadecimal", {"checksum", "@F", "0x0000", "0x00000005"}, 0,
         "byte checksum: 0x00000015\nword checksum: 0x06090303\n", ""},
        {"read, a leading zero is refused", {"read", "@F", "0123", "0x200", "-o", temp_path("x.bin")}, 2, "",
         "tarvek read: FIRST has a leading zero: '0123' (0x0123 if it is hexadecimal, 123 if decimal) "
         "(usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"read, a fill with a leading zero is refused", {"read", "@F", "0", "5", "-o", temp_path("x.bin"), "--fill=010"},
         2, "",
         "tarvek read: --fill has a leading zero: '010' (0x010 if it is hexadecimal, 10 if decimal) "
         "(usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"write, a leading zero is refused", {"write", image_file, "08000000", "-o", temp_path("w.hex")}, 2, "",
         "tarvek write: START has a leading zero: '08000000' (0x08000000 if it is hexadecimal, 8000000 if decimal) "
         "(usage: tarvek write IMAGE.bin START -o FILE.hex [--append] [--fill N] [--start-address A] "
         "[--start-from FILE.hex] [--no-end-record] [--end-record] [--strict] [--quiet])\n"},
        {"write, a start address with a leading zero is refused",
         {"write", image_file, "0", "-o", temp_path("w.hex"), "--start-address", "0800"}, 2, "",
         "tarvek write: --start-address has a leading zero: '0800' (0x0800 if it is hexadecimal, 800 if decimal) "
         "(usage: tarvek write IMAGE.bin START -o FILE.hex [--append] [--fill N] [--start-address A] "
         "[--start-from FILE.hex] [--no-end-record] [--end-record] [--strict] [--quiet])\n"},
        {"checksum, too few arguments", {"checksum", "@F", "0"}, 2, "",
         "tarvek checksum: expects 3 arguments, got 2 (usage: tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict])\n"},
        {"read, no data in range", {"read", "@F", "0x100", "0x1FF", "-o", temp_path("x.bin")}, 1, "",
         "tarvek read: " + file + " over 0x00000100..0x000001FF: No data in selected range.\n"},
        {"read, LAST below FIRST", {"read", "@F", "0x0800E000", "0x0800DFFF", "-o", temp_path("x.bin")}, 2, "",
         "tarvek read: LAST 0x0800DFFF is below FIRST 0x0800E000 "
         "(usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"read, no output", {"read", "@F", "0", "5"}, 2, "",
         "tarvek read: missing -o IMAGE.bin (usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"read, fill above 0xFF", {"read", "@F", "0", "5", "-o", temp_path("x.bin"), "--fill", "256"}, 2, "",
         "tarvek read: --fill is not a number 0..255 (0x... or decimal): '256' "
         "(usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"read, option without value", {"read", "@F", "0", "5", "-o"}, 2, "",
         "tarvek read: -o needs a value (usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"write, missing image", {"write", missing, "0", "-o", temp_path("w.hex")}, 1, "",
         "tarvek write: " + missing + ": cannot be read\n"},
        {"write, onto a file with an End Of File record", {"write", image_file, "0", "-o", "@F", "--append"}, 1, "",
         "tarvek write: " + file + ": cannot be appended to (it cannot be opened or written, "
                                   "or it already ends with an End Of File record)\n"},
        {"write, the image as its own output", {"write", "@F", "0", "-o", "@F", "--append"}, 1, "",
         "tarvek write: " + file + ": the same file as the image, which it would destroy\n"},
        {"read, the input as its own output", {"read", "@F", "0", "3", "-o", "@F"}, 1, "",
         "tarvek read: " + file + ": the same file as the input, which it would replace\n"},
        {"read, FIRST without LAST", {"read", "@F", "0", "-o", temp_path("x.bin")}, 2, "",
         "tarvek read: FIRST without LAST (usage: tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict])\n"},
        {"info, a folder", {"info", folder}, 1, "", "tarvek info: " + folder + ": not a regular file\n"},
        {"write, image past 0xFFFFFFFF", {"write", "@F", "0xFFFFFFF0", "-o", temp_path("w.hex")}, 1, "",
         "tarvek write: " + file + ": " + std::to_string(std::string(six_bytes).size()) +
             " bytes at 0xFFFFFFF0 pass the end of the 32-bit address space\n"},
        {"unknown option", {"info", "@F", "--fill", "1"}, 2, "",
         "tarvek info: unknown option --fill (usage: tarvek info FILE [--json] [--strict])\n"},
        {"unknown command", {"disassemble", "@F"}, 2, "", "tarvek: unknown command 'disassemble' (tarvek --help lists them)\n"},
    };
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = run_tool(with_fixture(row.arguments, file));
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, row.err);
    }
}

// Output that does not arrive fails the run, once, whichever command wrote
// it; a failure reported already is not followed by a second line.
TEST(Cli, AnUnwritableStandardOutputFailsTheRun) {
    const std::string file = hex_file("six.hex", six_bytes);
    const std::string damaged = hex_file("damaged.hex", ":06000000010203040506E2\n:00000001FF\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        int status = 1;  // diff's trouble is 2
    } cases[] = {
        {{"info", file}, "tarvek info: standard output cannot be written\n"},
        {{"info", "--json", file}, "tarvek info: standard output cannot be written\n"},
        {{"verify", file}, "tarvek verify: standard output cannot be written\n"},
        {{"verify", damaged}, "tarvek verify: standard output cannot be written\n"},
        {{"checksum", file, "0", "5"}, "tarvek checksum: standard output cannot be written\n"},
        {{"diff", file, damaged},
         "tarvek diff: warning: " + damaged +
             ": 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing (tarvek "
             "verify lists them)\ntarvek diff: standard output cannot be written\n",
         2},
        {{"version"}, "tarvek version: standard output cannot be written\n"},
        {{"--help"}, "tarvek: standard output cannot be written\n"},
        {{"help", "merge"}, "tarvek merge: standard output cannot be written\n"},
        {{"read", file, "-o", temp_path("x.bin")}, "tarvek read: standard output cannot be written\n"},
        // The image's own copy to standard output reports the failure: once.
        {{"read", file, "-o", "-"}, "tarvek read: standard output cannot be written\n"},
    };
    for (const Case& row : cases) {
        std::string line = "tarvek";
        for (const std::string& argument : row.arguments) line += " " + argument;
        SCOPED_TRACE(line);
        const Outcome outcome = tarvek::test::run_tool_with_unwritable_output(row.arguments);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.err, row.err);
    }
}

TEST(Cli, HelpForEveryCommand) {
    const Outcome overview = run_tool({"--help"});
    EXPECT_EQ(overview.status, 0);
    const Outcome bare = run_tool({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err, overview.out) << "without a command the usage goes to stderr";
    EXPECT_NE(overview.out.find("exit status: 0 success, 1 a failure"), std::string::npos) << overview.out;
    EXPECT_EQ(run_tool({"help", "disassemble"}).status, 2);
    for (const char* command : {"info", "verify", "checksum", "diff", "merge", "read", "write", "log", "progress", "version"}) {
        SCOPED_TRACE(command);
        const std::string line = std::string("  tarvek ") + command;
        EXPECT_NE(overview.out.find(line), std::string::npos);
        // --help wins over whatever else the line holds, and loads nothing.
        const Outcome help = run_tool({command, "--help", "extra"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: tarvek ") + command, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\n\n"), std::string::npos) << "a description follows the usage line";
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(run_tool({"help", command}).out, help.out);
    }
}

TEST(Cli, VersionNamesTheLibraryBesideIt) {
    const Outcome outcome = run_tool({"version"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string tool = tool_path();
    // Keeps the trailing separator. Both kinds are searched for, as a Windows path may hold
    // either. Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which leaves
    // an empty folder.
    const std::string folder = tool.substr(0, tool.find_last_of("/\\") + 1);
    // The library's path must begin with the tool's own folder: a copy loaded from elsewhere on
    // the system would fail here, even with the right version.
    EXPECT_EQ(outcome.out.rfind("tarvek 1.2.9.129\nlibrary: " + folder, 0), 0u) << outcome.out;
    for (const char* spelling : {"--version", "-V"}) EXPECT_EQ(run_tool({spelling}).out, outcome.out) << spelling;
    EXPECT_NE(outcome.out.find("\nversion: 1.2.9.129\n"), std::string::npos) << outcome.out;
    // The expected width is that of this test program, so the tool has to be built for the same
    // width as the tests.
    const std::string width = sizeof(void*) == 8 ? "64" : "32";
    EXPECT_NE(outcome.out.find("\nprocess: " + width + "-bit\n"), std::string::npos) << outcome.out;
}

// ---- read: the image file

TEST(Cli, ReadWritesTheWindowWithTheFill) {
    const std::string file = hex_file("gap.hex",
                                      ":0200000011227B\n"   // 0x11 0x22 at 0, 1
                                      ":0100040033C8\n");   // 0x33 at 4
    struct Case {
        const char* what;
        std::string first, last;
        std::vector<std::string> fill;
        std::string image;
    } cases[] = {
        {"default fill 0xFF", "0", "5", {}, std::string("\x11\x22\xFF\xFF\x33\xFF", 6)},
        {"fill 0", "0", "4", {"--fill", "0"}, std::string("\x11\x22\x00\x00\x33", 5)},
        {"fill 0xA5, window inside", "0x1", "0x3", {"--fill", "0xA5"}, std::string("\x22\xA5\xA5", 3)},
        {"one address", "4", "4", {}, std::string("\x33", 1)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string image = temp_path("image.bin");
        std::vector<std::string> arguments{"read", file, row.first, row.last, "-o", image};
        arguments.insert(arguments.end(), row.fill.begin(), row.fill.end());
        const Outcome outcome = run_tool(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(read_bytes(image), row.image);
        EXPECT_NE(outcome.out.find(std::to_string(row.image.size()) + " bytes"), std::string::npos) << outcome.out;
    }
}

#if defined(_WIN32) && !defined(_WIN64)
// 2^32 bytes do not fit a 32-bit size: the image is written a piece at a
// time, never taken for an empty one.
TEST(Cli, ReadOfTheWholeSpaceIsWrittenInA32BitProgram) {
    const std::string file = hex_file("six.hex", six_bytes);
    const std::string image = temp_path("all.bin");
    const Outcome outcome = run_tool({"read", file, "0", "0xFFFFFFFF", "-o", image});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, image + ": 4294967296 bytes for 0x00000000..0xFFFFFFFF, data at 0x00000000..0x00000005\n");
    EXPECT_EQ(std::filesystem::file_size(image), 0x100000000ull);
    std::ifstream in(image, std::ios::binary);
    std::string first(7, '\0');
    in.read(&first[0], 7);
    EXPECT_EQ(first, "\x01\x02\x03\x04\x05\x06\xFF");
    in.close();
    std::filesystem::remove(image);
}
#endif

// ---- write: exactly the image's bytes, wherever it lies

struct WriteCase {
    // The length is at least 1 and start + length - 1 stays within 0xFFFFFFFF; expect_exact_image
    // relies on both when it works out the last address.
    std::uint32_t start;
    std::size_t length;
};

// Reads the whole file back through the library: the image must be defined
// at exactly start .. start + length - 1, byte for byte.
void expect_exact_image(const std::string& hex, const WriteCase& row, const std::string& bytes) {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    // With a null buffer the call only reports the lowest and highest defined addresses. A failed
    // ASSERT in this helper leaves the helper alone; the calling test goes on to its next row.
    ASSERT_EQ(library().readhexfiletobuffer(hex.c_str(), nullptr, 0, 0xFFFFFFFFu, &lowest, &highest), HEXFILE_OK);
    EXPECT_EQ(lowest, row.start);
    // The 1 is taken off before the addition, so an image that ends at the top does not overflow:
    // 0xFFFFFFF0 + 15 = 0xFFFFFFFF.
    EXPECT_EQ(highest, row.start + static_cast<std::uint32_t>(row.length - 1));
    // Preset to 0xFF, a value the test images do not contain (they run from 0x40 to 0xD6), so an
    // address the records leave undefined shows up as a difference.
    std::vector<std::uint8_t> back(row.length, 0xFF);
    ASSERT_EQ(library().readhexfiletobuffer(hex.c_str(), back.data(), lowest, highest, nullptr, nullptr), HEXFILE_OK);
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
}

// One row starts at 0x1FFF8 with 47 bytes: 8 lie below the boundary at 0x20000 and 39 above it, up
// to 0x20026. Four rows end exactly at 0xFFFFFFFF, where an end address computed as start + length
// would wrap to 0.
TEST(Cli, WriteCoversExactlyTheImage) {
    // Lengths around the writer's record of 16 (a stretch of 15 cannot be one
    // call), across a 64 KiB boundary, and up to the top of memory.
    const WriteCase cases[] = {
        {0x100, 1},         {0x100, 14},        {0x100, 15},       {0x100, 16},        {0x100, 17},
        {0x100, 31},        {0x100, 32},        {0x1FFF8, 47},     {0xFFFFFFF0, 16},   {0xFFFFFFE1, 31},
        {0xFFFFFFDF, 33},   {0xFFFFFF00, 256},  {0, 1000},
    };
    for (const WriteCase& row : cases) {
        SCOPED_TRACE(std::to_string(row.start) + " + " + std::to_string(row.length));
        std::string bytes(row.length, '\0');
        // The pattern repeats after 151 bytes, which is not a multiple of 16, so a record written
        // to the wrong place, or written twice, does not match by chance.
        for (std::size_t i = 0; i < row.length; ++i) bytes[i] = static_cast<char>(0x40 + i % 151);
        const std::string image = temp_path("image.bin");
        const std::string hex = temp_path("written.hex");
        // Without --append write refuses a file that exists, so the output of the row before has
        // to go first.
        std::remove(hex.c_str());
        write_bytes(image, bytes);
        // Room enough: "0x", at most eight digits and the terminating zero take 11 characters.
        char start[16];
        std::snprintf(start, sizeof start, "0x%X", static_cast<unsigned>(row.start));
        const Outcome outcome = run_tool({"write", image, start, "-o", hex});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        expect_exact_image(hex, row, bytes);
    }
}

// The library's writer cannot append them; a file written whole holds them.
TEST(Cli, WriteRefusesToAppendAShortImageEndingAtTheTop) {
    const std::string image = temp_path("image.bin");
    write_bytes(image, std::string(15, 'x'));
    const Outcome outcome = run_tool({"write", image, "0xFFFFFFF1", "-o", temp_path("w.hex"), "--append"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tarvek write: fewer than 16 bytes that end at 0xFFFFFFFF cannot be appended as records\n");
}

TEST(Cli, WriteAppendsLeavesOutFillAndAddsTheStartAddress) {
    const std::string first = temp_path("first.bin");
    const std::string second = temp_path("second.bin");
    write_bytes(first, std::string(16, '\x00') + std::string(16, '\x5A'));  // the zeros are the fill
    write_bytes(second, std::string(4, '\x77'));
    const std::string hex = temp_path("two.hex");
    Outcome outcome = run_tool({"write", first, "0x10000", "-o", hex, "--fill", "0", "--no-end-record"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, hex + ": wrote 16 of 32 bytes for 0x00010000..0x0001001F (records of fill 0x00 left out)\n");
    outcome = run_tool({"write", second, "0x20", "-o", hex, "--start-address", "0x10010", "--append"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, hex + ": appended 4 bytes for 0x00000020..0x00000023, start address 0x00010010\n");

    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    ASSERT_EQ(library().readhexfiletobuffer(hex.c_str(), nullptr, 0, 0xFFFFFFFFu, &lowest, &highest), HEXFILE_OK);
    EXPECT_EQ(lowest, 0x20u) << "the second image lands at its own address, below the first one's upper bits";
    EXPECT_EQ(highest, 0x1001Fu);
    std::vector<std::uint8_t> block(0x20, 0xEE);
    ASSERT_EQ(library().readhexfiletobuffer(hex.c_str(), block.data(), 0x10000, 0x1001F, nullptr, nullptr), HEXFILE_OK);
    std::vector<std::uint8_t> expected(0x10, 0xEE);  // the record of fill bytes is left out
    expected.insert(expected.end(), 0x10, 0x5A);
    EXPECT_EQ(block, expected);
    std::uint32_t start = 0;
    ASSERT_EQ(library().readhexfilestartaddress(hex.c_str(), &start), HEXFILE_OK);
    EXPECT_EQ(start, 0x10010u);
}

// ---- the log command

TEST(Cli, LogWritesTheLinesAndSaysWhere) {
    const Outcome outcome = run_tool({"log", "--color", "blue", "first line", "second line"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string prefix = "log: ";
    ASSERT_EQ(outcome.out.rfind(prefix, 0), 0u) << outcome.out;
    // The path is what stands between the prefix and the line count. If the count is missing, find
    // gives npos and the rest of the output is taken for a path, so the search for "first line"
    // below fails and prints it.
    const std::string path = outcome.out.substr(prefix.size(), outcome.out.find(" (2 lines)") - prefix.size());
    const std::string log = read_bytes(path);
    const auto first = log.find("first line");
    ASSERT_NE(first, std::string::npos) << path;
    // Searching on from the first line also checks the order of the two.
    EXPECT_NE(log.find("second line", first), std::string::npos);
    // Checks only that the colour reached the log file, not where or in what form it is stored
    // there.
    EXPECT_NE(log.find("blue"), std::string::npos);
}

// ---- the progress command (the headless stand-in natively, real windows under Wine)

TEST(Cli, ProgressRunsToTheEnd) {
    const Outcome outcome = run_tool({"progress", "Writing", "--delay-ms", "0"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The whole output is compared, so a step that is missing, repeated or out of order fails.
    EXPECT_EQ(outcome.out, "progress: 0 %\nprogress: 25 %\nprogress: 50 %\nprogress: 75 %\nprogress: 100 %\n");
}

// ---- checksums against srec_cat (natively)

TEST(Cli, ChecksumAgreesWithSrecCat) {
    if (!tarvek::test::have_tool("srec_cat")) GTEST_SKIP() << "srec_cat not available (or under Wine)";
    // srec_cat sums a range filled with 0xFF; the library counts a 64 KiB
    // block only where it has data, so every range here has data in each
    // block it touches. Words are counted from FIRST, as the library's are
    // from each block's start: FIRST is a multiple of 4.
    const std::string example = std::string(TARVEK_EXAMPLES_DIR) + "/demo-firmware.hex";
    // Each range also has a length that is a multiple of 4, so no word is cut off at its end. The
    // first touches three 64 KiB blocks; 0x0800FB00..0x080103FF crosses the boundary at 0x08010000
    // with data on both sides.
    struct Range {
        std::uint32_t first, last;
    } ranges[] = {
        {0x08000000, 0x080200C7}, {0x08000000, 0x08000D77}, {0x0800FB00, 0x080103FF},
        {0x08000100, 0x080001FF}, {0x08010000, 0x08020003},
    };
    for (const Range& range : ranges) {
        char first[16], last[16], end[16], sum_end[16];
        std::snprintf(first, sizeof first, "0x%08X", range.first);
        std::snprintf(last, sizeof last, "0x%08X", range.last);
        // srec_cat's ranges leave out their upper bound, whereas LAST is part of the tool's range,
        // hence the + 1.
        std::snprintf(end, sizeof end, "0x%08X", range.last + 1);
        // The checksum takes the four addresses after the range, and its upper bound is again
        // exclusive. With LAST 0x080001FF it lies at 0x08000200..0x08000203, and sum_end is
        // 0x08000204.
        std::snprintf(sum_end, sizeof sum_end, "0x%08X", range.last + 5);
        SCOPED_TRACE(std::string(first) + ".." + last);
        std::string expected;
        // The width of the units summed: single bytes or big-endian words of four. The sum itself
        // is four bytes long in both cases.
        for (const char* width : {"1", "4"}) {
            const std::string sum_file = temp_path(std::string("sum") + width + ".bin");
            // The options work from left to right: cut out the range, fill its gaps with 0xFF, put
            // the sum right after it, keep only the sum, and move it to address 0. Without the
            // move the binary file would not begin with the sum, as a binary file's offsets are
            // its addresses.
            const std::string command = "srec_cat '" + example + "' -intel -crop " + first + " " + end + " -fill 0xFF " +
                                        first + " " + end + " -checksum-positive-big-endian " + end + " 4 " + width +
                                        " -crop " + end + " " + sum_end + " -offset -" + end + " -o '" + sum_file +
                                        "' -binary";
            ASSERT_EQ(tarvek::test::run_command(command), 0) << command;
            const std::string sum = read_bytes(sum_file);
            ASSERT_EQ(sum.size(), 4u);
            char text[16];
            // The masks matter where char is signed: a byte of 0xFF would otherwise be widened to
            // a negative int and print as FFFFFFFF.
            std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X", sum[0] & 0xFF, sum[1] & 0xFF, sum[2] & 0xFF,
                          sum[3] & 0xFF);
            // The byte sum comes first and the word sum second, the order in which the tool prints
            // them.
            expected += std::string(width[0] == '1' ? "byte" : "word") + " checksum: " + text + "\n";
        }
        const Outcome outcome = run_tool({"checksum", example, first, last});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, expected);
    }
}

// The example image round trip of the main job: read, write back, and the
// new file holds the same image and start address.
TEST(Cli, ExampleImageRoundTrip) {
    const std::string example = std::string(TARVEK_EXAMPLES_DIR) + "/demo-firmware.hex";
    const std::string image = temp_path("demo.bin");
    const std::string hex = temp_path("demo-copy.hex");
    // The window is 0x200C8 bytes long, and its gaps enter the image as 0xFF, the default fill.
    ASSERT_EQ(run_tool({"read", example, "0x08000000", "0x080200C7", "-o", image}).status, 0);
    // A raw image carries no start address, so it has to be given again here. It must equal the
    // one in the example, as the comparison below includes that line.
    ASSERT_EQ(run_tool({"write", image, "0x08000000", "-o", hex, "--start-address", "0x080001C1"}).status, 0);
    const Outcome original = run_tool({"info", example});
    const Outcome copy = run_tool({"info", hex});
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_EQ(copy.status, 0) << copy.err;
    // The library's lines (after the file's name) agree; the segments need
    // not, as the copy's records carry the fill that the image holds.
    const auto library_lines = [](const std::string& out) {
        // Cuts from the end of the file name's line to just before "start record:", which leaves
        // the address range, the start address and both checksums.
        const std::size_t begin = out.find('\n');
        return out.substr(begin, out.find("\nstart record:") - begin);
    };
    // The checksums can agree although the copy defines more bytes: the gaps that it fills with
    // 0xFF were already counted as 0xFF in the original.
    EXPECT_EQ(library_lines(original.out), library_lines(copy.out));
    if (tarvek::test::have_tool("srec_cat")) {
        std::vector<std::uint8_t> theirs_original, theirs_copy;
        // Both files are rendered over the same window with the same fill, so a gap in the
        // original and a written 0xFF in the copy come out alike.
        ASSERT_TRUE(tarvek::test::srec_cat_image(example, 0x08000000, 0x080200C7, 0xFF, theirs_original));
        ASSERT_TRUE(tarvek::test::srec_cat_image(hex, 0x08000000, 0x080200C7, 0xFF, theirs_copy));
        EXPECT_TRUE(theirs_original == theirs_copy);
    }
}

// ---- faults: memory, failing and interrupted outputs, standard input

using tarvek::test::sanitized;

// A file of `size` zero bytes that takes no room on disk.
void make_sparse_file(const std::string& path, std::uint64_t size) {
#if defined(_WIN32)
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    // Moving the pointer past the end does not lengthen the file by itself; SetEndOfFile makes the
    // new position its length.
    EXPECT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
#else
    ASSERT_EQ(truncate_or_create(path, size), 0);
#endif
}

// Files of an output's folder that the tool left behind: the output itself
// and any temporary file beside it.
std::vector<std::string> left_behind(const std::string& output) {
    // The output needs a folder in its path, as temp_path gives it: for a bare name parent_path is
    // empty and directory_iterator throws.
    const std::filesystem::path path(output);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        // A temporary file is known by its name: for an output "big.hex" it begins with
        // ".big.hex.tarvek-", whatever follows. If the tool changes that form, the tests that
        // expect an empty list would no longer notice a leftover, and the interrupt test would
        // wait in vain for the write to start.
        if (name == path.filename().string() || name.rfind("." + path.filename().string() + ".tarvek-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

// An image larger than the 32-bit address space is refused before it is
// read, whatever the program's own width.
TEST(Cli, AnImageBeyondTheAddressSpaceIsRefused) {
    const std::string image = temp_path("beyond.bin");
    const std::string hex = temp_path("beyond.hex");
    // One byte more than the 4294967296 addresses there are, so this is the smallest size that
    // must be refused.
    make_sparse_file(image, 0x100000001ull);
    const Outcome outcome = run_tool({"write", image, "0", "-o", hex});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(": 4294967297 bytes, more than records can carry in one 32-bit address space"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(left_behind(hex).empty());
}

TEST(Cli, AnImageTooLargeForMemoryIsOneLineAndExitOne) {
    const std::string image = temp_path("huge.bin");
    const std::string hex = temp_path("huge.hex");
#if defined(_WIN64)
    GTEST_SKIP() << "a 64-bit program holds every image the 32-bit address space allows";
#elif defined(_WIN32)
    // More than a 32-bit program can hold in one block.
    make_sparse_file(image, 0x60000000ull);
    const Outcome outcome = run_tool({"write", image, "0", "-o", hex});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tarvek write: out of memory\n");
#else
    // Needed before the limit is set: under it a sanitized tool could fail for want of address
    // space at its start, not at the image.
    if (sanitized) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
    make_sparse_file(image, 0x40000000ull);
    const std::string err = temp_path("huge.err");
    // ulimit -v counts in KiB, so about 683 MiB of address space face an image of 1 GiB. The limit
    // is set in the shell and passes through exec, which also makes the tool's exit status that of
    // the command.
    const int status = tarvek::test::run_command("ulimit -v 700000; exec '" + tarvek::test::tool_path() + "' write '" +
                                                 image + "' 0 -o '" + hex + "' 2>'" + err + "'");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_bytes(err), "tarvek write: out of memory\n");
#endif
    EXPECT_TRUE(left_behind(hex).empty());
}

#if !defined(_WIN32)
// A write that fails part way (the file size limit stops it) leaves no file
// under the requested name, and no temporary file either.
TEST(Cli, AFailedOutputLeavesNothingBehind) {
    const std::string image = temp_path("big.bin");
    // 1 MiB of a byte that is not the fill, so each byte needs a record. Both the hex file and the
    // binary image made from it then exceed the file size limit below.
    write_bytes(image, std::string(0x100000, '\x5A'));
    const std::string hex_source = temp_path("source.hex");
    // The input for the read case, made by a normal run without the limit.
    ASSERT_EQ(run_tool({"write", image, "0", "-o", hex_source}).status, 0);
    // The arguments are shell text with their own quotes, not a list as for run_tool, because the
    // limit has to be set by a shell.
    struct {
        const char* what;
        std::string arguments;
        std::string output;
    } const cases[] = {
        {"write", "write '" + image + "' 0 -o '" + temp_path("limited.hex") + "'", temp_path("limited.hex")},
        {"read", "read '" + hex_source + "' -o '" + temp_path("limited.bin") + "'", temp_path("limited.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // By default a process that exceeds the limit is killed by SIGXFSZ. The empty trap makes
        // the shell ignore the signal, and exec passes that on, so the tool sees its write fail
        // and has to clean up and exit with 1.
        const int status = tarvek::test::run_command("trap '' XFSZ; ulimit -f 256; exec '" + tarvek::test::tool_path() +
                                                     "' " + c.arguments + " 2>/dev/null >/dev/null");
        EXPECT_EQ(status, 1);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(left_behind(c.output).empty()) << left_behind(c.output).front();
    }
}

// The bytes a process has written so far.
std::uint64_t bytes_written(pid_t process) {
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string key;
    std::uint64_t count = 0;
    while (io >> key)
        if (key == "wchar:" && io >> count) return count;
    return 0;
}

// Ctrl-C in the middle of a write: nothing under the requested name, and no
// temporary file either.
TEST(Cli, AnInterruptedWriteLeavesNothingBehind) {
    const std::string image = temp_path("large.bin");
    write_bytes(image, std::string(32 << 20, '\x5A'));
    const std::string hex = temp_path("interrupted.hex");
    std::string program = tarvek::test::tool_path();
    std::vector<std::string> words = {program, "write", image, "0", "-o", hex};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Once a MiB is written the write is under way.
    for (int wait = 0; wait < 5000 && bytes_written(child) < (1 << 20); ++wait) usleep(1000);
    ASSERT_GE(bytes_written(child), 1u << 20) << "the write did not start";
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the interrupt; make the image larger";
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(left_behind(hex).empty()) << left_behind(hex).front();
}
#endif

TEST(Cli, StandardInputAndOutput) {
    const std::string file = hex_file("six.hex", six_bytes);
    // - reads standard input whole first: the library reads it more than once.
    const Outcome from_input = run_tool({"info", "-"}, file);
    const Outcome from_file = run_tool({"info", file});
    ASSERT_EQ(from_input.status, 0) << from_input.err;
    EXPECT_EQ(from_input.out.substr(from_input.out.find('\n')), from_file.out.substr(from_file.out.find('\n')));
    EXPECT_EQ(from_input.out.rfind("file:            standard input\n", 0), 0u) << from_input.out;
#if !defined(_WIN32)
    // From a pipe, which can be read only once.
    const std::string piped = temp_path("piped.out");
    EXPECT_EQ(tarvek::test::run_command("cat '" + file + "' | '" + tarvek::test::tool_path() + "' info - >'" + piped + "'"), 0);
    EXPECT_EQ(read_bytes(piped), from_input.out);
    EXPECT_EQ(run_tool({"info", "/dev/null"}).err, "tarvek info: /dev/null: not a regular file\n");
#endif
    // -o - writes the image to standard output, the report to standard error.
    const Outcome image = run_tool({"read", file, "-o", "-"});
    ASSERT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(image.out, "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(image.err, "-: 6 bytes for 0x00000000..0x00000005, data at 0x00000000..0x00000005\n");
    const std::string bytes = temp_path("bytes.bin");
    write_bytes(bytes, "\x01\x02\x03\x04");
    const Outcome records = run_tool({"write", "-", "0x100", "-o", "-"}, bytes);
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(records.out, ":0401000001020304F1\n:00000001FF\n");
}

#if !defined(_WIN32)
// On a terminal (script gives the tool one) long work shows a progress line
// on standard error, and clears it; --quiet and a file as standard error
// (every other test here) show none. The delay before it shows is shortened.
TEST(Cli, ProgressShowsOnATerminalOnly) {
    if (!tarvek::test::have_tool("script")) GTEST_SKIP() << "no script to give the tool a terminal";
    const std::string image = temp_path("progress.bin");
    write_bytes(image, std::string(1 << 20, '\x5A'));
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "on a terminal");
        const std::string hex = temp_path(quiet ? "quiet.hex" : "shown.hex");
        const std::string screen = temp_path("screen.txt");
        const std::string command = "TARVEK_PROGRESS_DELAY_MS=0 script -qec \"'" + tarvek::test::tool_path() +
                                    "' write '" + image + "' 0 -o '" + hex + "'" + (quiet ? " --quiet" : "") +
                                    "\" /dev/null >'" + screen + "'";
        ASSERT_EQ(tarvek::test::run_command(command), 0);
        const std::string shown = read_bytes(screen);
        EXPECT_EQ(shown.find("tarvek write: ") != std::string::npos, !quiet) << shown;
        EXPECT_EQ(shown.find(" %") != std::string::npos, !quiet) << shown;
        EXPECT_NE(shown.find(hex + ": wrote 1048576 bytes"), std::string::npos) << shown;
    }
}
#endif

}  // namespace
