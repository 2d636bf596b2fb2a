// tarvek read and tarvek checksum, run as a user runs them: the image file
// read holds exactly the bytes the library's readhexfiletobuffer gives over
// the same window with the same fill, whatever the window's size; both
// commands say what the reader passed over (an error under --strict) and
// refuse a file without a record; on a terminal the progress line runs to
// the end of the job.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/hex_records.h"
#include "tests/support/hex_text.h"
#include "tests/support/library.h"
#include "tests/support/sanitizers.h"
#include "tests/support/tool_runner.h"

namespace {

using tarvek::test::file_exists;
using tarvek::test::hex32;
using tarvek::test::hex_file;
using tarvek::test::library;
using tarvek::test::Outcome;
using tarvek::test::read_bytes;
using tarvek::test::record;
using tarvek::test::run_tool;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

using Bytes = std::vector<std::uint8_t>;

std::string upper_linear(std::uint16_t page) {
    return record(0x04, 0, {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)});
}

Bytes counting(std::size_t count, std::uint8_t from) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) bytes[index] = static_cast<std::uint8_t>(from + index);
    return bytes;
}

const std::string end_of_file = ":00000001FF\n";

// What the library reads over a window: its bytes (fill where it stores
// none) and the lowest and highest address it stored, or its error.
struct LibraryWindow {
    int result = 0;
    std::string bytes;
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
};

LibraryWindow library_window(const std::string& path, std::uint32_t first, std::uint32_t last, std::uint8_t fill) {
    LibraryWindow window;
    window.bytes.assign(static_cast<std::size_t>(std::uint64_t{last} - first + 1), static_cast<char>(fill));
    window.result = library().readhexfiletobuffer(path.c_str(), reinterpret_cast<std::uint8_t*>(&window.bytes[0]),
                                                  first, last, &window.lowest, &window.highest);
    return window;
}

// A window to read: the file's own range when first and last are empty.
struct Window {
    std::string first, last;
    std::uint8_t fill;
};

// Runs tarvek read over the window and holds its image against the
// library's, and the report's range and data against the library's too.
void expect_library_bytes(const std::string& path, const Window& window) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (window.first.empty()) {
        ASSERT_EQ(library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFFu, &first, &last), HEXFILE_OK);
    } else {
        first = static_cast<std::uint32_t>(std::stoul(window.first, nullptr, 0));
        last = static_cast<std::uint32_t>(std::stoul(window.last, nullptr, 0));
    }
    const LibraryWindow expected = library_window(path, first, last, window.fill);
    ASSERT_EQ(expected.result, HEXFILE_OK);
    const std::string image = temp_path("window.bin");
    std::vector<std::string> arguments{"read", path};
    if (!window.first.empty()) arguments.insert(arguments.end(), {window.first, window.last});
    arguments.insert(arguments.end(), {"-o", image, "--fill", std::to_string(window.fill)});
    const Outcome outcome = run_tool(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string bytes = read_bytes(image);
    EXPECT_EQ(bytes.size(), expected.bytes.size());
    EXPECT_TRUE(bytes == expected.bytes) << "the image differs from the library's window";
    EXPECT_EQ(outcome.out, image + ": " + std::to_string(expected.bytes.size()) + " bytes for " + hex32(first) + ".." +
                               hex32(last) + ", data at " + hex32(expected.lowest) + ".." + hex32(expected.highest) +
                               "\n");
}

// ---- read: the library's bytes over any window

TEST(CliRead, TheImageIsTheLibrarysWindow) {
    const struct {
        const char* what;
        std::string hex;
        std::vector<Window> windows;
    } cases[] = {
        {"data of 0xFF beside gaps: data under any fill",
         record(0, 0x0000, {0x11, 0xFF, 0xFF}) + record(0, 0x0010, {0xFF, 0x22}) + end_of_file,
         {{"", "", 0xFF}, {"", "", 0x00}, {"0x1", "0x11", 0x5A}, {"0x2", "0x10", 0x00}}},
        {"later data over earlier", record(0, 0x0100, counting(16, 0x40)) + record(0, 0x0104, {0xAA, 0xBB}) + end_of_file,
         {{"", "", 0xFF}, {"0x105", "0x10F", 0x00}}},
        {"both bases, an Extended Segment and an Extended Linear Address, added",
         record(0x02, 0, {0x10, 0x00}) + record(0, 0x0020, {0x01, 0x02}) + upper_linear(0x0800) +
             record(0, 0x0000, {0x03}) + end_of_file,
         {{"", "", 0xFF}, {"0x10000", "0x10030", 0x00}, {"0x08010000", "0x08010000", 0x00}}},
        {"a window of 3 MiB: data on both sides of the first MiB's end",
         upper_linear(0x000F) + record(0, 0xFFF8, counting(8, 0x80)) + upper_linear(0x0010) +
             record(0, 0x0000, counting(8, 0x88)) + end_of_file,
         {{"0", "0x002FFFFF", 0x00}, {"0x000FFFF0", "0x00300004", 0xFF}, {"", "", 0x00}}},
        {"the top of the address space",
         upper_linear(0xFFFF) + record(0, 0xFFF0, counting(16, 0xE0)) + end_of_file,
         {{"0xFFE00000", "0xFFFFFFFF", 0x00}, {"0xFFFFFFF8", "0xFFFFFFFF", 0xFF}, {"", "", 0xFF}}},
        {"a start record beside the data: no byte of the image",
         record(0x05, 0, {0x08, 0x00, 0x01, 0x01}) + record(0, 0x0000, {0x01, 0x02}) + end_of_file,
         {{"", "", 0xFF}, {"0", "0x10", 0x00}}},
        {"a window that holds part of a record at either end",
         record(0, 0x0000, counting(16, 0x10)) + record(0, 0x0030, counting(16, 0x30)) + end_of_file,
         {{"0x8", "0x37", 0x00}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = hex_file("window.hex", row.hex);
        for (const Window& window : row.windows) {
            SCOPED_TRACE(window.first.empty() ? "the file's own range" : window.first + ".." + window.last);
            expect_library_bytes(path, window);
        }
    }
}

TEST(CliRead, TheImageIsTheLibrarysWindowOnTheCorpus) {
    const std::vector<std::string> files = tarvek::test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = tarvek::test::corpus_dir() + "/" + name;
        expect_library_bytes(path, {"", "", 0xFF});
        std::uint32_t lowest = 0;
        std::uint32_t highest = 0;
        ASSERT_EQ(library().readhexfiletobuffer(path.c_str(), nullptr, 0, 0xFFFFFFFFu, &lowest, &highest), HEXFILE_OK);
        // From inside the data to past its end, with another fill.
        const std::uint32_t from = lowest + (highest - lowest) / 3;
        const std::uint32_t to = highest > 0xFFFFFFFFu - 0x40 ? highest : highest + 0x40;
        expect_library_bytes(path, {hex32(from), hex32(to), 0x00});
    }
}

// ---- what the reader passed over, files without records, the start record alone

struct CommandCase {
    const char* what;
    std::vector<std::string> arguments;  // "@O" stands for the output image
    int status;
    std::string out;
    std::string err;
    std::string image;  // what the output holds; none when the run fails
};

TEST(CliRead, ReadAndChecksumAsTable) {
    const std::string data = record(0, 0x0000, {0x01, 0x02, 0x03, 0x04});
    const std::string good = hex_file("good.hex", data + end_of_file);
    // The record's checksum is off by one: the reader takes the record as
    // it stands.
    const std::string bad_checksum = hex_file("bad-checksum.hex", ":0400000001020304F1\n" + end_of_file);
    // A writer killed half way through a line, and the file ends there.
    const std::string cut_short = hex_file("cut.hex", data + ":0400040005");
    const std::string binary = temp_path("firmware.bin");
    write_bytes(binary, std::string("\x7F" "ELF\x02\x01\x01\x00\n\x00\x00\x00", 12));
    const std::string empty = hex_file("empty.hex", "");
    const std::string start_only = hex_file("start.hex", ":0400000501020304ED\n" + end_of_file);
    const std::string missing = temp_path("missing.hex");
    const std::string folder = temp_path("a-folder");
    std::filesystem::create_directories(folder);
    const std::string warning_tail = " (tarvek verify lists them)\n";
    const std::string sums = "byte checksum: 0x0000000A\nword checksum: 0x01020304\n";
    const CommandCase cases[] = {
        {"read, a wrong record checksum: a warning, the record taken", {"read", bad_checksum, "-o", "@O"}, 0,
         "@O: 4 bytes for 0x00000000..0x00000003, data at 0x00000000..0x00000003\n",
         "tarvek read: warning: " + bad_checksum +
             ": 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing" + warning_tail,
         "\x01\x02\x03\x04"},
        {"read --strict, a wrong record checksum", {"read", bad_checksum, "-o", "@O", "--strict"}, 1, "",
         "tarvek read: " + bad_checksum +
             ": 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing (--strict)\n",
         ""},
        {"read, a file cut short: a warning", {"read", cut_short, "0", "7", "-o", "@O", "--fill", "0"}, 0,
         "@O: 8 bytes for 0x00000000..0x00000007, data at 0x00000000..0x00000004\n",
         "tarvek read: warning: " + cut_short +
             ": 1 line passed over or taken in part, the first line 2: the data ends before the byte count" +
             warning_tail,
         std::string("\x01\x02\x03\x04\x05\x00\x00\x00", 8)},
        {"read --strict of a clean file", {"read", good, "-o", "@O", "--strict"}, 0,
         "@O: 4 bytes for 0x00000000..0x00000003, data at 0x00000000..0x00000003\n", "", "\x01\x02\x03\x04"},
        {"read, a binary file", {"read", binary, "-o", "@O"}, 1, "",
         "tarvek read: " + binary + ": no Intel HEX record found\n", ""},
        {"read, an empty file", {"read", empty, "0", "3", "-o", "@O"}, 1, "",
         "tarvek read: " + empty + ": no Intel HEX record found\n", ""},
        {"read, a start record alone", {"read", start_only, "-o", "@O"}, 1, "",
         "tarvek read: " + start_only + ": No data in selected range.\n", ""},
        {"read, no data in the window", {"read", good, "0x10", "0x1F", "-o", "@O"}, 1, "",
         "tarvek read: " + good + " over 0x00000010..0x0000001F: No data in selected range.\n", ""},
        {"read, a missing file", {"read", missing, "-o", "@O"}, 1, "",
         "tarvek read: " + missing + ": Unable to open file for reading.\n", ""},
        {"checksum, a wrong record checksum: a warning, the library's sums", {"checksum", bad_checksum, "0", "3"}, 0,
         sums,
         "tarvek checksum: warning: " + bad_checksum +
             ": 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing" + warning_tail,
         ""},
        {"checksum --strict, a wrong record checksum", {"checksum", bad_checksum, "0", "3", "--strict"}, 1, "",
         "tarvek checksum: " + bad_checksum +
             ": 1 line passed over or taken in part, the first line 1: the checksum is wrong or missing (--strict)\n",
         ""},
        {"checksum --strict --json of a clean file", {"checksum", good, "0", "3", "--strict", "--json"}, 0,
         "{\"byte_checksum\":10,\"word_checksum\":16909060}\n", "", ""},
        {"checksum, a binary file", {"checksum", binary, "0", "3"}, 1, "",
         "tarvek checksum: " + binary + ": no Intel HEX record found\n", ""},
        {"checksum, an empty file", {"checksum", empty, "0", "3"}, 1, "",
         "tarvek checksum: " + empty + ": no Intel HEX record found\n", ""},
        {"checksum, a start record alone: no data, both sums 0", {"checksum", start_only, "0", "3"}, 0,
         "byte checksum: 0x00000000\nword checksum: 0x00000000\n", "", ""},
        {"checksum, a folder", {"checksum", folder, "0", "3"}, 1, "",
         "tarvek checksum: " + folder + ": not a regular file\n", ""},
    };
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string image = temp_path("table.bin");
        std::remove(image.c_str());
        std::vector<std::string> arguments = row.arguments;
        for (std::string& argument : arguments)
            if (argument == "@O") argument = image;
        const Outcome outcome = run_tool(arguments);
        EXPECT_EQ(outcome.status, row.status);
        std::string out = row.out;
        if (out.rfind("@O", 0) == 0) out = image + out.substr(2);
        EXPECT_EQ(outcome.out, out);
        EXPECT_EQ(outcome.err, row.err);
        if (arguments[0] != "read") continue;
        EXPECT_EQ(file_exists(image), row.status == 0);
        if (row.status == 0) {
            EXPECT_EQ(read_bytes(image), row.image);
        }
    }
}

// Standard input has no name of its own: the warning calls it so.
TEST(CliRead, StandardInputIsNamedInTheWarning) {
    const std::string input = hex_file("input.hex", ":0400000001020304F1\n" + end_of_file);
    const std::string warning =
        ": warning: standard input: 1 line passed over or taken in part, the first line 1: the checksum is wrong or "
        "missing (tarvek verify lists them)\n";
    const Outcome image = run_tool({"read", "-", "-o", "-"}, input);
    EXPECT_EQ(image.status, 0);
    EXPECT_EQ(image.out, "\x01\x02\x03\x04");
    EXPECT_EQ(image.err, "tarvek read" + warning + "-: 4 bytes for 0x00000000..0x00000003, data at "
                                                   "0x00000000..0x00000003\n");
    const Outcome sums = run_tool({"checksum", "-", "0", "3"}, input);
    EXPECT_EQ(sums.status, 0);
    EXPECT_EQ(sums.err, "tarvek checksum" + warning);
}

// ---- big windows over small files

#if !defined(_WIN32)
// The image is written a piece at a time: a window far larger than the
// memory the process may take is no "no memory" failure.
TEST(CliRead, AWindowLargerThanTheProcessMayHoldIsWritten) {
    if (tarvek::test::sanitized) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
    const std::string hex = hex_file("small.hex", record(0, 0x0000, {0x5A}) + upper_linear(0x1FFF) +
                                                      record(0, 0xFFFC, {0xA1, 0xA2, 0xA3, 0xA4}) + end_of_file);
    const std::string image = temp_path("large.bin");
    const std::string err = temp_path("large.err");
    const int status = tarvek::test::run_command("ulimit -v 262144; exec '" + tarvek::test::tool_path() + "' read '" +
                                                 hex + "' 0 0x1FFFFFFF -o '" + image + "' --fill 0 2>'" + err +
                                                 "' >/dev/null");
    EXPECT_EQ(status, 0) << read_bytes(err);
    std::FILE* file = std::fopen(image.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file), 0x20000000L);
    std::string top(5, '\0');
    EXPECT_EQ(std::fseek(file, 0x1FFFFFFBL, SEEK_SET), 0);
    EXPECT_EQ(std::fread(&top[0], 1, top.size(), file), top.size());
    std::string bottom(2, '\x01');
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fread(&bottom[0], 1, bottom.size(), file), bottom.size());
    std::fclose(file);
    std::remove(image.c_str());
    EXPECT_EQ(top, std::string("\x00\xA1\xA2\xA3\xA4", 5));
    EXPECT_EQ(bottom, std::string("\x5A\x00", 2));
}

// The percentages a progress line showed, in order.
std::vector<int> percentages(const std::string& screen, const std::string& label) {
    std::vector<int> shown;
    for (std::size_t at = screen.find(label + ": "); at != std::string::npos; at = screen.find(label + ": ", at + 1)) {
        const std::size_t value = at + label.size() + 2;
        const std::size_t sign = screen.find(" %", value);
        if (sign == std::string::npos || sign - value > 3) continue;
        const std::string digits = screen.substr(value, sign - value);
        if (digits.find_first_not_of(" 0123456789") == std::string::npos) shown.push_back(std::stoi(digits));
    }
    return shown;
}

// On a terminal (script gives the tool one), the line shows from the start
// of the job (no delay here) to its very end: the reading, and then the
// filling and writing of the image, or each read of the file that checksum
// makes. A warning meanwhile takes a line of its own.
TEST(CliRead, ProgressRunsToTheEndOfTheJob) {
    if (!tarvek::test::have_tool("script")) GTEST_SKIP() << "no script to give the tool a terminal";
    const std::string hex = hex_file("progress.hex", record(0, 0x0000, {0x01, 0x02, 0x03, 0x04}) + end_of_file);
    const std::string damaged = hex_file("damaged.hex", ":0400000001020304F1\n" + end_of_file);
    const std::string image = temp_path("progress.bin");
    const struct {
        const char* what;
        std::string label;
        std::string arguments;
        std::string report;  // on standard output
    } cases[] = {
        {"read of a 64 MiB window", "tarvek read", "read '" + hex + "' 0 0x03FFFFFF -o '" + image + "'",
         image + ": 67108864 bytes"},
        {"read to standard output", "tarvek read", "read '" + hex + "' 0 0xFFFFF -o - --fill 0 >/dev/null", ""},
        {"checksum", "tarvek checksum", "checksum '" + hex + "' 0 3", "byte checksum: 0x0000000A"},
        {"read with a warning", "tarvek read", "read '" + damaged + "' 0 0xFFFFF -o '" + image + "'",
         "\ntarvek read: warning: " + damaged + ": 1 line passed over"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string screen = temp_path("screen.txt");
        const std::string command = "TARVEK_PROGRESS_DELAY_MS=0 script -qec \"'" + tarvek::test::tool_path() + "' " +
                                    row.arguments + "\" /dev/null >'" + screen + "'";
        ASSERT_EQ(tarvek::test::run_command(command), 0);
        const std::string shown = read_bytes(screen);
        const std::vector<int> values = percentages(shown, row.label);
        ASSERT_GE(values.size(), 2u) << shown;
        EXPECT_EQ(values.front(), 0) << shown;
        EXPECT_EQ(values.back(), 100) << shown;
        for (std::size_t index = 1; index < values.size(); ++index) EXPECT_LE(values[index - 1], values[index]) << shown;
        // A warning replaces the line, from its start, rather than running on after it.
        std::string seen = shown;
        for (char& character : seen)
            if (character == '\r') character = '\n';
        EXPECT_NE(seen.find(row.report), std::string::npos) << shown;
        std::remove(image.c_str());
    }
}
#endif

}  // namespace
