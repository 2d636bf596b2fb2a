// writehexfilefrombuffer and writehexfilestartaddress through the loaded
// library, and what they write read back by our reader and by peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/library.h"

namespace {

using tarvek::test::library;
using tarvek::test::read_bytes;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

// What the library writes for one line end: CR LF in the Windows DLL.
#if defined(_WIN32)
const std::string eol = "\r\n";
#else
const std::string eol = "\n";
#endif

std::string lines(std::initializer_list<const char*> records) {
    std::string text;
    for (const char* record : records) text += std::string(record) + eol;
    return text;
}

std::vector<std::uint8_t> counting(std::uint8_t from, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(from + i);
    return bytes;
}

// count fill bytes followed by tail.
std::vector<std::uint8_t> fill_then(std::size_t count, std::uint8_t fill,
                                    std::initializer_list<std::uint8_t> tail) {
    std::vector<std::uint8_t> bytes(count + tail.size(), fill);
    std::copy(tail.begin(), tail.end(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

struct WriterCase {
    const char* what;
    std::uint32_t start, end;
    std::vector<std::uint8_t> bytes;
    std::uint8_t fill;
    std::string expected;
};

TEST(HexWriter, RecordsAsTable) {
    const WriterCase cases[] = {
        {"four bytes", 0x0100, 0x0104, {1, 2, 3, 4}, 0xFF, lines({":0401000001020304F1"})},
        {"r = 15 takes the byte at end", 0x0100, 0x010F, counting(0x10, 16), 0xFF,
         lines({":10010000101112131415161718191A1B1C1D1E1F77"})},
        {"r = 14 ends at end - 1", 0x0100, 0x010E, counting(0x10, 16), 0xFF,
         lines({":0E010000101112131415161718191A1B1C1DB6"})},
        {"two full records, the byte at end unread", 0, 0x20, counting(0, 33), 0xFF,
         lines({":10000000000102030405060708090A0B0C0D0E0F78",
                ":10001000101112131415161718191A1B1C1D1E1F68"})},
        {"end 0x1F gives the same two records", 0, 0x1F, counting(0, 32), 0xFF,
         lines({":10000000000102030405060708090A0B0C0D0E0F78",
                ":10001000101112131415161718191A1B1C1D1E1F68"})},
        {"16 then 4", 0, 0x14, counting(0, 20), 0xFF,
         lines({":10000000000102030405060708090A0B0C0D0E0F78", ":0400100010111213A6"})},
        {"fill records left out, upper bits announced", 0x1FFF0, 0x20004,
         fill_then(16, 0xFF, {1, 2, 3, 4}), 0xFF,
         lines({":020000040002F8", ":0400000001020304F2"})},
        {"forty fill bytes write nothing", 0x400, 0x428, std::vector<std::uint8_t>(40, 0x00), 0x00,
         ""},
        {"a record crossing 64 KiB is not split", 0xFFF8, 0x10017,
         std::vector<std::uint8_t>(32, 0x11), 0xFF,
         lines({":10FFF80011111111111111111111111111111111E9", ":020000040001F9",
                ":1000080011111111111111111111111111111111D8"})},
        {"the address wraps to 0 and writing stops", 0xFFFFFFF0, 0xFFFFFFFF,
         std::vector<std::uint8_t>(16, 0x5A), 0xFF,
         lines({":02000004FFFFFC", ":10FFF0005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A61"})},
        {"fill compares the low 8 bits", 0, 2, {0x00, 0x07}, 0x07, lines({":020000000007F7"})},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("case.hex");
        std::remove(path.c_str());
        EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), c.bytes.data(), c.start, c.end,
                                                   c.fill),
                  0);
        EXPECT_TRUE(tarvek::test::file_exists(path));
        EXPECT_EQ(read_bytes(path), c.expected);
    }
}

TEST(HexWriter, FillArgumentReadsOnlyItsLowByte) {
    // Called through a prototype with a full 32-bit fill slot.
    using Wide = std::uint8_t(TARVEK_CALL*)(const char*, const std::uint8_t*, std::uint32_t,
                                            std::uint32_t, std::uint32_t);
    const auto wide = reinterpret_cast<Wide>(reinterpret_cast<void*>(library().writehexfilefrombuffer));
    const std::string path = temp_path("wide.hex");
    const std::uint8_t bytes[16] = {0x41, 0x41};
    EXPECT_EQ(wide(path.c_str(), bytes, 0, 2, 0xDEADBE41u), 0);
    EXPECT_EQ(read_bytes(path), "");
}

TEST(HexWriter, RefusalsCreateNoFile) {
    const std::uint8_t bytes[32] = {1};
    const std::string path = temp_path("refused.hex");
    struct {
        const char* what;
        const std::uint8_t* buffer;
        std::uint32_t start, end;
    } const cases[] = {
        {"start = end", bytes, 0x10, 0x10},
        {"end below start", bytes, 0x10, 0x0F},
        {"null buffer", nullptr, 0, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), c.buffer, c.start, c.end, 0xFF), 1);
        EXPECT_FALSE(tarvek::test::file_exists(path));
    }
    EXPECT_EQ(library().writehexfilefrombuffer(nullptr, bytes, 0, 4, 0xFF), 1);
    EXPECT_EQ(library().writehexfilestartaddress(nullptr, 0), 1);
    // A folder, or a file in a folder that does not exist, cannot be appended to.
    const std::string folder = temp_path("");
    const std::string nowhere = temp_path("no-such-folder/file.hex");
    for (const std::string& name : {folder, nowhere}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library().writehexfilefrombuffer(name.c_str(), bytes, 0, 4, 0xFF), 1);
        EXPECT_EQ(library().writehexfilestartaddress(name.c_str(), 0), 1);
    }
}

TEST(HexWriter, StartAddressAsTable) {
    struct {
        std::uint32_t address;
        const char* record;
    } const cases[] = {
        {0x12345678, ":0400000512345678E3"},
        {0xFFFFFFFF, ":04000005FFFFFFFFFB"},
        {0x08000000, ":0400000508000000EF"},
        {0, ":0400000500000000F7"},
    };
    const std::string path = temp_path("start.hex");
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(library().writehexfilestartaddress(path.c_str(), c.address), 0);
        expected += std::string(c.record) + eol;
    }
    EXPECT_EQ(read_bytes(path), expected);
}

// On Windows a Ctrl-Z ends a text file for every reader; appending removes
// one that ends the file, as text-mode appending does. Natively it is a
// character like any other, and the line it ends gets its line break.
TEST(HexWriter, AppendingAfterAFinalCtrlZ) {
    const std::string path = temp_path("ctrl-z.hex");
    write_bytes(path, ":0100000011EE\n\x1a");
    EXPECT_EQ(library().writehexfilestartaddress(path.c_str(), 0), 0);
#if defined(_WIN32)
    EXPECT_EQ(read_bytes(path), ":0100000011EE\n" + lines({":0400000500000000F7"}));
#else
    EXPECT_EQ(read_bytes(path), ":0100000011EE\n\x1a\n" + lines({":0400000500000000F7"}));
#endif
    const std::uint8_t bytes[1] = {0x22};
    EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), bytes, 1, 2, 0xFF), 0);
    std::uint8_t image[2] = {};
    EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), image, 0, 1, nullptr, nullptr), 0);
    EXPECT_EQ(image[0], 0x11);
    EXPECT_EQ(image[1], 0x22);
}

// A Ctrl-Z with more bytes behind it ends the text on Windows: records
// appended behind it would be lost to every reader, so none are written.
TEST(HexWriter, NothingIsAppendedBehindACtrlZInsideTheFile) {
    const std::string path = temp_path("inner-ctrl-z.hex");
    const std::string existing = ":0100000011EE\n\x1a:0100010022DC\n";
    write_bytes(path, existing);
    const std::uint8_t bytes[1] = {0x33};
#if defined(_WIN32)
    EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), bytes, 2, 3, 0xFF), 1);
    EXPECT_EQ(library().writehexfilestartaddress(path.c_str(), 0), 1);
    EXPECT_EQ(read_bytes(path), existing);
#else
    EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), bytes, 2, 3, 0xFF), 0);
    std::uint8_t image[3] = {};
    EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), image, 0, 2, nullptr, nullptr), 0);
    EXPECT_EQ(image[2], 0x33);
#endif
}

TEST(HexWriter, StartAddressAfterWhatTheFileHolds) {
    struct {
        const char* what;
        std::string existing;
        std::string appended;
    } const cases[] = {
        {"an unfinished line gets its line break", ":0100000011EE", eol + ":0400000500000000F7" + eol},
        {"a byte-order mark alone is no line", "\xEF\xBB\xBF", ":0400000500000000F7" + eol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("start-after.hex");
        write_bytes(path, c.existing);
        EXPECT_EQ(library().writehexfilestartaddress(path.c_str(), 0), 0);
        EXPECT_EQ(read_bytes(path), c.existing + c.appended);
        std::uint32_t address = 0xA5A5A5A5;
        EXPECT_EQ(library().readhexfilestartaddress(path.c_str(), &address), 0);
        EXPECT_EQ(address, 0u);
    }
}

struct AppendCase {
    const char* what;
    std::string existing;  // what the file holds before the call (LF line ends)
    std::uint32_t start;
    std::string appended;  // what the call adds
};

// Appending starts from the bases that the file leaves in force, so that
// every record lands at its own address when the whole file is read.
TEST(HexWriter, AppendingAsTable) {
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    const AppendCase cases[] = {
        {"empty file", "", 0x0100, lines({":0401000001020304F1"})},
        {"bases left at 0", ":020000040000FA\n:020000020000FC\n:0100000011EE\n", 0x0100,
         lines({":0401000001020304F1"})},
        {"upper bits 0001 in force, record below 64 KiB", ":020000040001F9\n:0100000011EE\n",
         0x0100, lines({":020000040000FA", ":0401000001020304F1"})},
        {"upper bits 0001 in force, record in that block", ":020000040001F9\n", 0x10100,
         lines({":0401000001020304F1"})},
        {"a segment base in force is cleared first", ":020000021000EC\n", 0x10100,
         lines({":020000020000FC", ":020000040001F9", ":0401000001020304F1"})},
        {"an invalid base record changes nothing", ":020000040001F9\n:02000004ZZ01F9\n", 0x10100,
         lines({":0401000001020304F1"})},
        {"CR LF lines", ":020000040001F9\r\n:0100000011EE\r\n", 0x10100,
         lines({":0401000001020304F1"})},
        {"no line break at the end: one comes first", ":020000040001F9\n:0100000011EE", 0x10100,
         eol + lines({":0401000001020304F1"})},
        // A byte-order mark that opens the file is not part of its first line.
        {"a byte-order mark before the upper bits in force", "\xEF\xBB\xBF:020000040001F9\n:0100000011EE\n",
         0x0100, lines({":020000040000FA", ":0401000001020304F1"})},
        {"a byte-order mark before a segment base", "\xEF\xBB\xBF:020000021000EC\n", 0x10100,
         lines({":020000020000FC", ":020000040001F9", ":0401000001020304F1"})},
        {"a byte-order mark alone is no unfinished line", "\xEF\xBB\xBF", 0x0100,
         lines({":0401000001020304F1"})},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("append.hex");
        write_bytes(path, c.existing);
        EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), bytes, c.start, c.start + 4, 0xFF), 0);
        EXPECT_EQ(read_bytes(path), c.existing + c.appended);
        {
            // Read back whole, the bytes are where they were meant to be.
            std::uint8_t image[4] = {};
            std::uint32_t lowest = 0, highest = 0;
            EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), image, c.start, c.start + 3,
                                                    &lowest, &highest),
                      0);
            EXPECT_EQ(std::vector<std::uint8_t>(image, image + 4),
                      std::vector<std::uint8_t>(bytes, bytes + 4));
        }
    }
}

// A call that appends nothing leaves the file byte for byte as it was, a
// Ctrl-Z that ends it included: it goes only when records follow it.
TEST(HexWriter, ACallThatAppendsNothingChangesNothing) {
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    const std::uint8_t fill[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    struct {
        const char* what;
        std::string existing;
        const std::uint8_t* image;
        std::uint8_t image_result;    // of writehexfilefrombuffer
        std::uint8_t address_result;  // of writehexfilestartaddress
    } const cases[] = {
        {"after an End Of File record", ":0100000011EE\n:00000001FF\n", bytes, 1, 1},
        {"after an End Of File record and a final Ctrl-Z", ":00000001FF\r\n\x1a", bytes, 1, 1},
        {"after an End Of File record without a line break", ":0100000011EE\n:00000001FF", bytes, 1, 1},
        {"after a byte-order mark and an End Of File record", "\xEF\xBB\xBF:00000001FF\n", bytes, 1, 1},
        {"an image all of fill, before a final Ctrl-Z", ":0100000011EE\r\n\x1a", fill, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("unchanged.hex");
        write_bytes(path, c.existing);
        EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), c.image, 0, 4, 0xFF), c.image_result);
        EXPECT_EQ(read_bytes(path), c.existing);
        if (c.address_result == 1) {
            EXPECT_EQ(library().writehexfilestartaddress(path.c_str(), 0), 1);
            EXPECT_EQ(read_bytes(path), c.existing);
        }
    }
}

// ---- read back: our reader, srec_cat (which checks every record's
// checksum) and python3-intelhex

// Writes a random image in several appending calls; returns the image and
// which of its bytes were written (fill runs are left out).
struct WrittenImage {
    std::uint32_t first;
    std::vector<std::uint8_t> bytes;
};

WrittenImage write_random_image(const std::string& path, std::mt19937& random, std::uint8_t fill) {
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    WrittenImage image;
    // Half the images begin in block 0, which no Extended Linear Address
    // record needs to announce in a new file.
    image.first = pick(2) ? pick(0x10000) : (pick(0x200) << 16) | pick(0x10000);
    image.bytes.assign(0x30000 + pick(0x20000), fill);
    for (std::size_t i = 0; i < image.bytes.size(); ++i)
        if (pick(40) != 0 && (i / 1000) % 3 != 1) image.bytes[i] = static_cast<std::uint8_t>(random());
    // Cut into pieces, each ending where the record rule puts its last
    // byte, and written by separate calls in a shuffled order: later calls
    // go below blocks that earlier ones announced.
    struct Call {
        std::size_t at;
        std::uint32_t start, end;
    };
    std::vector<Call> calls;
    std::size_t at = 0;
    while (at < image.bytes.size()) {
        std::size_t length = 1 + pick(0x18000);
        if (length > image.bytes.size() - at) length = image.bytes.size() - at;
        // No range covers a length of 16n + 15: end - start = 16n + 15 takes
        // 16n + 16 bytes. A length of 16n is covered both ways.
        if (length % 16 == 15) --length;
        const std::uint32_t start = image.first + static_cast<std::uint32_t>(at);
        const bool remainder_15 = length % 16 == 0 && pick(2) == 0;
        calls.push_back({at, start, start + static_cast<std::uint32_t>(remainder_15 ? length - 1 : length)});
        at += length;
    }
    std::shuffle(calls.begin(), calls.end(), random);
    for (const Call& call : calls)
        EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), image.bytes.data() + call.at,
                                                   call.start, call.end, fill),
                  0);
    return image;
}

TEST(HexWriter, ReadsBackThroughOurReader) {
    std::mt19937 random(99);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string path = temp_path("roundtrip" + std::to_string(round) + ".hex");
        const std::uint8_t fill = round % 2 ? 0xFF : 0x00;
        const WrittenImage image = write_random_image(path, random, fill);
        std::vector<std::uint8_t> back(image.bytes.size(), fill);
        const std::uint32_t last = image.first + static_cast<std::uint32_t>(image.bytes.size() - 1);
        EXPECT_EQ(library().readhexfiletobuffer(path.c_str(), back.data(), image.first, last,
                                                nullptr, nullptr),
                  0);
        EXPECT_TRUE(back == image.bytes);
    }
}

TEST(HexWriter, ReadsBackThroughSrecCatAndIntelhex) {
    const bool srec = tarvek::test::have_tool("srec_cat");
    const bool python = tarvek::test::run_command(
                            "/usr/bin/python3 -c 'import intelhex' >/dev/null 2>&1") == 0;
    if (!srec && !python) GTEST_SKIP() << "neither srec_cat nor python3-intelhex available";
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string path = temp_path("peers" + std::to_string(round) + ".hex");
        const std::uint8_t fill = 0xFF;
        const WrittenImage image = write_random_image(path, random, fill);
        const std::uint32_t last = image.first + static_cast<std::uint32_t>(image.bytes.size() - 1);
        if (srec) {
            std::vector<std::uint8_t> theirs;
            ASSERT_TRUE(tarvek::test::srec_cat_image(path, image.first, last, fill, theirs));
            EXPECT_TRUE(theirs == image.bytes) << "srec_cat";
        }
        if (python) {
            const std::string out = path + ".intelhex.bin";
            char range[64];
            std::snprintf(range, sizeof range, "%u, %u", image.first, last);
            const std::string command =
                "/usr/bin/python3 -c \"import intelhex,sys; h=intelhex.IntelHex(sys.argv[1]); "
                "h.padding=0xFF; open(sys.argv[2],'wb').write(h.tobinstr(" + std::string(range) +
                "))\" '" + path + "' '" + out + "'";
            ASSERT_EQ(tarvek::test::run_command(command), 0);
            const std::string bytes = read_bytes(out);
            EXPECT_TRUE(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == image.bytes)
                << "python3-intelhex";
        }
    }
}

}  // namespace
