// Bad input and faults through the loaded library: each row says what the
// calls give, and none may crash. Files that are odd in their lines, names
// and sizes; bit regions near the old limits; appending that fails part way
// or cannot start, which must leave what the file held; a file replaced
// between two calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/hex_files.h"
#include "tests/support/library.h"
#include "tests/support/sanitizers.h"

namespace {

using tarvek::test::library;
using tarvek::test::read_bytes;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

struct Stored {
    std::uint32_t address;
    std::uint8_t value;
};

// The two checksums of one 64 KiB piece at 0 that holds these bytes (the
// others count as 0xFF), or 0 and 0 when it holds none.
std::pair<std::uint32_t, std::uint32_t> piece_sums(const std::vector<Stored>& stored) {
    if (stored.empty()) return {0, 0};
    std::vector<std::uint8_t> image(65536, 0xFF);
    for (const Stored& s : stored) image[s.address] = s.value;
    std::uint32_t bytes = 0, words = 0;
    for (std::size_t i = 0; i < image.size(); ++i) bytes += image[i];
    for (std::size_t i = 0; i < image.size(); i += 4)
        words += std::uint32_t{image[i]} << 24 | image[i + 1] << 16 | image[i + 2] << 8 | image[i + 3];
    return {bytes, words};
}

struct BadFile {
    const char* what;
    std::string text;
    std::uint8_t read_result;  // over 0..0xFFFF
    std::vector<Stored> stored;
    std::uint8_t start_result;
    std::uint32_t start_address;  // when start_result is HEXFILE_OK
};

const std::string long_record = ":01000000" + std::string(100000 - 9, '7') + "\n";

const BadFile bad_files[] = {
    {"a record line of 100 000 characters", long_record + ":0100100055AA\n", HEXFILE_OK,
     {{0, 0x77}, {0x10, 0x55}}, HEXFILE_NO_DATA, 0},
    {"a line of 100 000 characters before a start address", std::string(100000, 'x') +
     "\n:0400000501020304EF\n", HEXFILE_NO_DATA, {}, HEXFILE_OK, 0x01020304},
    {"a zero byte inside a pair ends the data record", std::string(":04000000AAB\0BCCDD\n", 19),
     HEXFILE_OK, {{0, 0xAA}}, HEXFILE_NO_DATA, 0},
    {"a zero byte inside the start address ends its value",
     std::string(":0400000512\0" "345678\n", 18), HEXFILE_NO_DATA, {}, HEXFILE_OK, 0x12},
    {"bytes above 127 inside a data record end it", ":03000000AA\xC3\xA9" "BB\n:0100020033CA\n",
     HEXFILE_OK, {{0, 0xAA}, {2, 0x33}}, HEXFILE_NO_DATA, 0},
    {"bytes above 127 as the start address's first pair", ":04000005\xFF\xFE" "000000\n",
     HEXFILE_NO_DATA, {}, HEXFILE_OK, 0},
    {"CR-only line ends make one line: the records behind it are not seen",
     ":0100000011EE\r:0400000508000000EF\r:0100010022DC\r", HEXFILE_OK, {{0, 0x11}},
     HEXFILE_NO_DATA, 0},
    {"a record claiming 255 bytes with none present", ":FF000000\n:0100050055A5\n", HEXFILE_OK,
     {{5, 0x55}}, HEXFILE_NO_DATA, 0},
    {"a record claiming 255 bytes at the end of the file", ":FF001000", HEXFILE_NO_DATA, {},
     HEXFILE_NO_DATA, 0},
    {"a start address claiming 255 bytes with none present", ":FF000005\n", HEXFILE_NO_DATA, {},
     HEXFILE_NO_DATA, 0},
};

TEST(BadInput, FilesAsTable) {
    const std::string path = temp_path("bad.hex");
    for (const BadFile& row : bad_files) {
        SCOPED_TRACE(row.what);
        write_bytes(path, row.text);
        std::vector<std::uint8_t> buffer(65536, 0xA5), expected(65536, 0xA5);
        std::uint32_t lowest = 0, highest = 0;
        EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), buffer.data(), 0, 0xFFFF, &lowest, &highest),
                  row.read_result);
        for (const Stored& s : row.stored) expected[s.address] = s.value;
        EXPECT_TRUE(buffer == expected);
        if (!row.stored.empty()) {
            EXPECT_EQ(lowest, row.stored.front().address);
            EXPECT_EQ(highest, row.stored.back().address);
        }
        std::uint32_t start = 0xA5A5A5A5;
        EXPECT_EQ(library().readhexfilestartaddress(path.c_str(), &start), row.start_result);
        if (row.start_result == HEXFILE_OK) {
            EXPECT_EQ(start, row.start_address);
        }
        const auto sums = piece_sums(row.stored);
        EXPECT_EQ(library().readhexfilechecksum(path.c_str(), 0, 0xFFFF), sums.first);
        EXPECT_EQ(library().readhexfilechecksum32(path.c_str(), 0, 0xFFFF), sums.second);
    }
}

// A name too long for the system fails like a missing file, and creates
// nothing.
TEST(BadInput, NameOf300Characters) {
    const std::string name = temp_path(std::string(300, 'n') + ".hex");
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    std::uint32_t value = 0;
    EXPECT_EQ(library().readhexfiletobuffer(name.c_str(), nullptr, 0, 0xFF, nullptr, nullptr), HEXFILE_OPEN_FAILED);
    EXPECT_EQ(library().readhexfilestartaddress(name.c_str(), &value), HEXFILE_OPEN_FAILED);
    EXPECT_EQ(library().readhexfilechecksum(name.c_str(), 0, 0xFF), 0u);
    EXPECT_EQ(library().readhexfilechecksum32(name.c_str(), 0, 0xFF), 0u);
    EXPECT_EQ(library().writehexfilefrombuffer(name.c_str(), bytes, 0, 4, 0xFF), 1);
    EXPECT_EQ(library().writehexfilestartaddress(name.c_str(), 0), 1);
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(temp_path(""))));
}

#if !defined(_WIN32)
// Natively a path is not cut at any length the system takes: one of 600
// characters, through folders, is written and read back whole.
TEST(BadInput, PathOf600CharactersWorksNatively) {
    std::string folder = temp_path("");
    while (folder.size() < 560) folder += std::string(100, 'f') + "/";
    std::filesystem::create_directories(folder);
    const std::string name = folder + std::string(40, 'n') + ".hex";
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(library().writehexfilefrombuffer(name.c_str(), bytes, 0x100, 0x104, 0xFF), 0);
    std::uint8_t back[4] = {};
    std::uint32_t lowest = 0, highest = 0;
    EXPECT_EQ(library().readhexfiletobuffer(name.c_str(), back, 0x100, 0x103, &lowest, &highest), HEXFILE_OK);
    EXPECT_TRUE(std::equal(back, back + 4, bytes));
}
#endif

// ---- data in every one of the 65 536 blocks --------------------------------

// Peak memory of the process so far, in bytes: the larger of the peak
// commit and the peak working set on Windows, the peak resident size
// natively.
std::uint64_t peak_memory() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return std::max<std::uint64_t>(counters.PeakPagefileUsage, counters.PeakWorkingSetSize);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
#endif
}

// Sanitizers keep shadow memory of their own, so the bound is not checked
// under them.
using tarvek::test::sanitized;

// Every block holds a byte at its offset 0xFFFC; blocks 0..999 get 32 more
// below it, two in each 4 KiB page, after all the others: more stretches
// than the first pass keeps apart, so that those blocks' later bytes fall
// into gaps it took into its stretches, and they are summed with images,
// in passes within the checksums' memory bound of 32 MiB.
TEST(BadInput, DataInAll65536Blocks) {
    constexpr std::uint32_t late_blocks = 1000;
    constexpr std::uint32_t late_bytes = 32;  // at offsets 1, 2049, 4097, ...: each in a word of its own
    std::string text;
    text.reserve(65536 * 32 + late_blocks * late_bytes * 16);
    char line[64];
    auto put_base = [&](std::uint32_t block) {
        const unsigned sum = 2 + 4 + (block >> 8) + (block & 0xFF);
        std::snprintf(line, sizeof line, ":02000004%04X%02X\n", block, (0x100 - sum % 256) % 256);
        text += line;
    };
    auto put_byte = [&](std::uint32_t offset, std::uint8_t value) {
        const unsigned sum = 1 + (offset >> 8) + (offset & 0xFF) + value;
        std::snprintf(line, sizeof line, ":01%04X00%02X%02X\n", offset, value, (0x100 - sum % 256) % 256);
        text += line;
    };
    auto first_byte = [](std::uint32_t block) { return static_cast<std::uint8_t>(block * 7); };
    for (std::uint32_t block = 0; block < 65536; ++block) {
        put_base(block);
        put_byte(0xFFFC, first_byte(block));
    }
    for (std::uint32_t block = 0; block < late_blocks; ++block) {
        put_base(block);
        for (std::uint32_t k = 0; k < late_bytes; ++k) put_byte(1 + 2048 * k, 0x11);
    }
    const std::string path = temp_path("all-blocks.hex");
    write_bytes(path, text);

    std::uint32_t bytes = 0, words = 0;
    for (std::uint32_t block = 0; block < 65536; ++block) {
        const std::uint32_t last_word = std::uint32_t{first_byte(block)} << 24 | 0x00FFFFFF;
        if (block < late_blocks) {
            bytes += (65536 - 1 - late_bytes) * 0xFFu + first_byte(block) + late_bytes * 0x11u;
            words += (16384 - 1 - late_bytes) * 0xFFFFFFFFu + last_word + late_bytes * 0xFF11FFFFu;
        } else {
            bytes += 65535u * 0xFF + first_byte(block);
            words += 16383u * 0xFFFFFFFFu + last_word;
        }
    }
    // A first call over blocks that need no image pays what any read costs
    // once (under Wine some 12 MiB); the growth after it is the images'.
    library().readhexfilechecksum(path.c_str(), 0x10000000, 0x1FFFFFFF);
    const std::uint64_t before = peak_memory();
    EXPECT_EQ(library().readhexfilechecksum(path.c_str(), 0, 0xFFFFFFFF), bytes);    EXPECT_EQ(library().readhexfilechecksum32(path.c_str(), 0, 0xFFFFFFFF), words);
    const std::uint64_t growth = peak_memory() - before;
    std::printf("peak memory grew by %.1f MiB\n", growth / 1048576.0);
    if (!sanitized) {
        EXPECT_LE(growth, std::uint64_t{32} << 20) << "the checksums' memory bound";
    }
}

// ---- bit regions around the old limit of 32000 bits -------------------------

// Distances of whole bytes and a reversal of whole bytes have answers
// known without the bit rule: bytes move, and each reverses on its own.
TEST(BadInput, BitRegionsOf32000And40000Bits) {
    for (const std::uint32_t bits : {32000u, 40000u}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::uint32_t bytes = bits / 8;
        std::vector<std::uint8_t> input(bytes + 8 + 16);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 31 + 7);

        std::vector<std::uint8_t> buffer = input;
        library().shiftleft(bits, 64, buffer.data());
        std::vector<std::uint8_t> expected(8, 0);
        expected.insert(expected.end(), input.begin(), input.begin() + bytes);
        expected.insert(expected.end(), input.end() - 16, input.end());
        EXPECT_TRUE(buffer == expected) << "shiftleft by 64";

        buffer = input;
        library().shiftright(bits, 64, buffer.data());
        expected.assign(input.begin() + 8, input.begin() + 8 + bytes);
        expected.insert(expected.end(), 8, 0);
        expected.insert(expected.end(), input.end() - 16, input.end());
        EXPECT_TRUE(buffer == expected) << "shiftright by 64";

        buffer = input;
        library().reverse(bits, buffer.data());
        expected.assign(input.rend() - bytes, input.rend());
        for (auto& byte : expected) byte = library().reverse8(byte);
        expected.insert(expected.end(), input.begin() + bytes, input.end());
        EXPECT_TRUE(buffer == expected) << "reverse";
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build instruments the library itself, not only the tests: an
// access one byte past a heap block inside an export is reported.
TEST(SanitizerBuild, OverflowInsideTheLibraryIsReported) {
    EXPECT_DEATH(
        {
            std::vector<std::uint8_t> block(16);
            library().reverse_bytes(17, block.data());
        },
        "heap-buffer-overflow");
}
#endif

// A region of no bytes needs no buffer: null is handed back untouched.
TEST(BadInput, NullBufferForAnEmptyRegion) {
    const auto& lib = library();
    EXPECT_EQ(lib.shiftleft(0, 0, nullptr), nullptr);
    EXPECT_EQ(lib.shiftright(0, 0, nullptr), nullptr);
    EXPECT_EQ(lib.reverse(0, nullptr), nullptr);
    EXPECT_EQ(lib.shiftleft(0xFFFFFFFFu, 1, nullptr), nullptr) << "the sum wraps to 0 bits";
    lib.reverse_bytes(0, nullptr);
}

// ---- faults -----------------------------------------------------------------

const std::string existing_content = ":020000040001F9\n:0100000011EE\n";

#if !defined(_WIN32)
// A file size limit makes a write fail part way, as a full disk does: the
// writers report it, and what the file held before is still there.
TEST(Faults, DiskFullWhileAppendingKeepsTheExistingContent) {
    const std::string path = temp_path("full.hex");
    write_bytes(path, existing_content);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::vector<std::uint8_t> bytes(0x10000, 0x5A);
    EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), bytes.data(), 0, 0x10000, 0xFF), 1);
    EXPECT_EQ(read_bytes(path).substr(0, existing_content.size()), existing_content);

    // Exactly full: the start-address record does not fit.
    const std::string exact = temp_path("exact.hex");
    write_bytes(exact, std::string(4096 - existing_content.size(), '\n') + existing_content);
    EXPECT_EQ(library().writehexfilestartaddress(exact.c_str(), 0x08000000), 1);
    EXPECT_EQ(read_bytes(exact).size(), 4096u);
    EXPECT_EQ(read_bytes(exact).substr(4096 - existing_content.size()), existing_content);
}
#endif

// A file that cannot be opened for appending: both writers return 1 and
// change nothing. On Windows another handle holds the file without sharing
// it (a program that has it open); natively it is read-only, and since root
// may write anything the calls are made as another user.
TEST(Faults, FileThatCannotBeOpenedForAppendingIsLeftAsItWas) {
    const std::string path = temp_path("locked.hex");
    write_bytes(path, existing_content);
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
#if defined(_WIN32)
    const HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
#endif
    const std::uint8_t image_result = library().writehexfilefrombuffer(path.c_str(), bytes, 0, 4, 0xFF);
    const std::uint8_t start_result = library().writehexfilestartaddress(path.c_str(), 0);
#if defined(_WIN32)
    CloseHandle(holder);
#else
    if (as_root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
#endif
    EXPECT_EQ(image_result, 1);
    EXPECT_EQ(start_result, 1);
    EXPECT_EQ(read_bytes(path), existing_content);
}

// Nothing is kept from one call to the next: a file replaced by another of
// the same size is read afresh by every reader.
TEST(Faults, FileReplacedBetweenTwoCallsIsReadAfresh) {
    const std::string path = temp_path("replaced.hex");
    const std::string replacement = temp_path("replacement.hex");
    const std::string before = ":0100000011EE\n:0400000501020304EF\n";
    const std::string after = ":0100000022DD\n:0400000505060708DB\n";
    ASSERT_EQ(before.size(), after.size());
    write_bytes(path, before);
    std::uint8_t byte = 0;
    std::uint32_t start = 0;
    ASSERT_EQ(library().readhexfiletobuffer(path.c_str(), &byte, 0, 0, nullptr, nullptr), HEXFILE_OK);
    ASSERT_EQ(library().readhexfilestartaddress(path.c_str(), &start), HEXFILE_OK);
    EXPECT_EQ(byte, 0x11);
    EXPECT_EQ(start, 0x01020304u);
    EXPECT_EQ(library().readhexfilechecksum(path.c_str(), 0, 0), 0x11u);

    write_bytes(replacement, after);
    std::filesystem::rename(replacement, path);
    ASSERT_EQ(library().readhexfiletobuffer(path.c_str(), &byte, 0, 0, nullptr, nullptr), HEXFILE_OK);
    ASSERT_EQ(library().readhexfilestartaddress(path.c_str(), &start), HEXFILE_OK);
    EXPECT_EQ(byte, 0x22);
    EXPECT_EQ(start, 0x05060708u);
    EXPECT_EQ(library().readhexfilechecksum(path.c_str(), 0, 0), 0x22u);
}

}  // namespace
