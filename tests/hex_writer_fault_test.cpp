// Appends that fail part way, under a limit on the size of the files this
// process may write (tests/with_file_size_limit.sh sets it and names it in
// TARVEK_FILE_SIZE_LIMIT): a failed call leaves the file as it was, byte for
// byte. The limit works alike natively and under Wine, whose writes are
// the system's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/library.h"

namespace {

using tarvek::test::library;
using tarvek::test::read_bytes;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

std::uint64_t file_size_limit() {
    const char* limit = std::getenv("TARVEK_FILE_SIZE_LIMIT");
    return limit != nullptr ? std::strtoull(limit, nullptr, 10) : 0;
}

// Valid records, so that the file is one the writers append to, of exactly
// `size` bytes (LF line ends), ending in `tail`.
std::string records_of_size(std::size_t size, const std::string& tail) {
    const std::string record = ":0100000011EE\n";
    std::string text;
    while (text.size() + record.size() + tail.size() <= size) text += record;
    text += std::string(size - text.size() - tail.size(), '\n');  // empty lines fill the rest
    return text + tail;
}

std::vector<std::uint8_t> counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

const std::vector<std::uint8_t> megabyte = counting(0x100000);

int append_megabyte(const char* path) {
    return library().writehexfilefrombuffer(path, megabyte.data(), 0, 0x100000, 0xFF);
}
int append_start_address(const char* path) { return library().writehexfilestartaddress(path, 0x12345678); }

TEST(HexWriterUnderAFileSizeLimit, AFailedAppendLeavesTheFileAsItWas) {
    const std::uint64_t limit = file_size_limit();
    if (limit == 0) GTEST_SKIP() << "no file size limit in force (see tests/with_file_size_limit.sh)";
    struct {
        const char* what;
        std::size_t room;  // bytes below the limit that may still be written
        std::string tail;  // how the existing file ends
        int (*call)(const char*);
    } const cases[] = {
        {"an image, failing after its first block", 0x10000 / 2, "", append_megabyte},
        {"an image, failing at once", 0, "", append_megabyte},
        {"a start address, failing inside its record", 5, "", append_start_address},
        {"the line break before the first record", 1, ":0100000011EE", append_start_address},
        {"behind a final Ctrl-Z, which comes back", 20, "\x1a", append_megabyte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_path("failing-append.hex");
        const std::string existing = records_of_size(static_cast<std::size_t>(limit) - c.room, c.tail);
        write_bytes(path, existing);
        EXPECT_EQ(c.call(path.c_str()), 1);
        const std::string after = read_bytes(path);
        EXPECT_EQ(after.size(), existing.size());
        EXPECT_TRUE(after == existing) << "the file's bytes changed";
    }
}

// With room, the same calls append: the limit, not the file, made them fail.
TEST(HexWriterUnderAFileSizeLimit, WithRoomTheSameCallsAppend) {
    const std::uint64_t limit = file_size_limit();
    if (limit == 0) GTEST_SKIP() << "no file size limit in force (see tests/with_file_size_limit.sh)";
    const std::string path = temp_path("roomy-append.hex");
    write_bytes(path, ":0100000011EE\n");
    EXPECT_EQ(append_start_address(path.c_str()), 0);
    const std::vector<std::uint8_t> bytes = counting(static_cast<std::size_t>(limit / 4));
    EXPECT_EQ(library().writehexfilefrombuffer(path.c_str(), bytes.data(), 0,
                                               static_cast<std::uint32_t>(bytes.size()), 0xFF),
              0);
    EXPECT_GT(read_bytes(path).size(), 14u);
}

}  // namespace
