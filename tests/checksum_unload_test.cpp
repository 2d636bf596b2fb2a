// The checksums keep their largest bookkeeping from one call for the next;
// a host that loads the library per debug session and unloads it after must
// get all of it back each time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <malloc.h>
#endif

#include "tests/support/hex_records.h"
#include "tests/support/library.h"
#include "tests/support/sanitizers.h"

namespace {

using tarvek::test::library_export;
using tarvek::test::load_library_file;
using tarvek::test::record;
using tarvek::test::unload_library_file;

// Memory the process holds from its heaps: the private bytes on Windows,
// what the C runtime's allocator has handed out here.
std::uint64_t memory_in_use() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// 16 bytes in each of 16384 blocks, then two bytes over them in each: every
// block then has a take-back, and a checksum over the whole space keeps
// about 1.7 MiB of bookkeeping.
std::string file_with_a_patch_of_every_block() {
    std::string text;
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned block = 0; block < 16384; ++block) {
            text += record(4, 0, {static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)}, "\n");
            text += pass == 0 ? record(0, 0x100, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(block)), "\n")
                              : record(0, 0x104, {0x5A, 0xA5}, "\n");
        }
    }
    return text + ":00000001FF\n";
}

TEST(ChecksumUnload, GivesBackWhatTheChecksumsKept) {
    if (tarvek::test::sanitized) GTEST_SKIP() << "a sanitizer's allocator counts memory its own way";
    const std::string path =
        (std::filesystem::temp_directory_path() / "tarvek-checksum-unload.hex").string();
    std::ofstream(path, std::ios::binary) << file_with_a_patch_of_every_block();
    constexpr int cycles = 20;
    std::uint64_t after_first = 0;
    std::uint32_t first_sum = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        void* handle = load_library_file();
        ASSERT_NE(handle, nullptr) << "cycle " << cycle;
        const auto checksum =
            reinterpret_cast<tarvek_readhexfilechecksum_fn>(library_export(handle, "readhexfilechecksum"));
        ASSERT_NE(checksum, nullptr);
        // Twice: the second call works with what the first kept.
        const std::uint32_t sum = checksum(path.c_str(), 0, 0xFFFFFFFF);
        ASSERT_EQ(checksum(path.c_str(), 0, 0xFFFFFFFF), sum) << "cycle " << cycle;
        unload_library_file(handle);
        if (cycle == 0) {
            after_first = memory_in_use();
            first_sum = sum;
        }
        ASSERT_EQ(sum, first_sum) << "cycle " << cycle;
    }
    // Kept and lost at every unload, it would be 19 times 1.7 MiB.
    EXPECT_LT(memory_in_use(), after_first + (std::uint64_t{8} << 20));
    std::filesystem::remove(path);
}

}  // namespace
