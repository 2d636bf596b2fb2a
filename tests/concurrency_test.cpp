// The calls a host may make on several threads at once: the HEX services,
// each thread on files of its own, and the hex digit, bit, byte, word and
// range functions on buffers of their own; each thread's pseudo-random
// generator (GetRandChar, GetRandInt) is its own. Eight threads repeat them together and every result must equal
// the one the same call gave on a single thread. Under ThreadSanitizer
// (preset native-tsan) any data race in the library is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/library.h"

namespace {

using tarvek::test::library;
using tarvek::test::temp_path;

constexpr int thread_count = 8;
constexpr int rounds = 6;

// Everything one round of one thread computes.
struct Results {
    std::uint8_t write_image = 0, write_start = 0, read_code = 0, start_code = 0;
    std::uint32_t lowest = 0, highest = 0, start_address = 0, byte_sum = 0, word_sum = 0;
    std::vector<std::uint8_t> image, bits_left, bits_right, bits_reversed, bytes_reversed;
    std::uint32_t words = 0;
    bool operator==(const Results& other) const {
        return write_image == other.write_image && write_start == other.write_start &&
               read_code == other.read_code && start_code == other.start_code && lowest == other.lowest &&
               highest == other.highest && start_address == other.start_address &&
               byte_sum == other.byte_sum && word_sum == other.word_sum && image == other.image &&
               bits_left == other.bits_left && bits_right == other.bits_right &&
               bits_reversed == other.bits_reversed && bytes_reversed == other.bytes_reversed &&
               words == other.words;
    }
};

// The pattern of thread `index`: its data differs from every other thread's.
std::vector<std::uint8_t> pattern(int index, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(index + 1);
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// One round for thread `index`: write a file of its own afresh, read it,
// sum it, and run the bit functions on its own buffers.
Results one_round(int index, const std::string& path) {
    const auto& lib = library();
    Results r;
    std::remove(path.c_str());
    const std::uint32_t start = 0x0001FF00u + 0x1000u * static_cast<std::uint32_t>(index);
    const std::vector<std::uint8_t> data = pattern(index, 3000);
    r.write_image = lib.writehexfilefrombuffer(path.c_str(), data.data(), start,
                                               start + static_cast<std::uint32_t>(data.size()) - 1, 0xFF);
    r.write_start = lib.writehexfilestartaddress(path.c_str(), start + 1);
    r.image.assign(data.size(), 0);
    r.read_code = lib.readhexfiletobuffer(path.c_str(), r.image.data(), start,
                                          start + static_cast<std::uint32_t>(data.size()) - 1, &r.lowest,
                                          &r.highest);
    r.start_code = lib.readhexfilestartaddress(path.c_str(), &r.start_address);
    r.byte_sum = lib.readhexfilechecksum(path.c_str(), start - 0x100, start + 0x20000);
    r.word_sum = lib.readhexfilechecksum32(path.c_str(), start - 0x100, start + 0x20000);

    const std::uint32_t bit_count = 9000 + 37 * static_cast<std::uint32_t>(index);
    r.bits_left = pattern(index + 100, (bit_count + 13 + 7) / 8);
    lib.shiftleft(bit_count, 13, r.bits_left.data());
    r.bits_right = pattern(index + 200, (bit_count + 5 + 7) / 8);
    lib.shiftright(bit_count, 5, r.bits_right.data());
    r.bits_reversed = pattern(index + 300, (bit_count + 7) / 8);
    lib.reverse(bit_count, r.bits_reversed.data());
    r.bytes_reversed = pattern(index + 400, 1001);
    lib.reverse_bytes(static_cast<std::uint32_t>(r.bytes_reversed.size()), r.bytes_reversed.data());
    const std::uint32_t word = 0x01234567u * static_cast<std::uint32_t>(index + 3);
    r.words = lib.reverse32(word) ^ lib.reverse32_bytes(word) ^ lib.reverse16(static_cast<std::uint16_t>(word)) ^
              lib.reverse16_bytes(static_cast<std::uint16_t>(word)) ^ lib.reverse8(static_cast<std::uint8_t>(word)) ^
              lib.IsBetween(word, 0x1000, 0x7FFFFFFF) ^ lib.IsInRange(word, word - 5, 10) ^
              lib.readhex2("a7") ^ lib.readhex2_checked("5") ^ lib.readhex(static_cast<std::uint8_t>('0' + index));
    char message[HEXFILE_MESSAGE_SIZE];
    lib.hexfile_errors(HEXFILE_OPEN_FAILED, message);
    return r;
}

// The bytes the generator of a thread that was never seeded gives: state 1,
// then state * 214013 + 2531011, bits 23 to 30 of each new state.
std::vector<std::uint8_t> unseeded_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 214013u + 2531011u;
        bytes.push_back(static_cast<std::uint8_t>(state >> 23));
    }
    return bytes;
}

TEST(Concurrency, EightThreadsGiveTheResultsOfOne) {
    std::vector<std::string> paths;
    for (int index = 0; index < thread_count; ++index)
        paths.push_back(temp_path("thread" + std::to_string(index) + ".hex"));
    std::vector<Results> expected;
    for (int index = 0; index < thread_count; ++index) expected.push_back(one_round(index, paths[index]));
    ASSERT_EQ(expected[0].write_image, 0);
    ASSERT_EQ(expected[0].read_code, HEXFILE_OK);
    ASSERT_EQ(expected[0].start_code, HEXFILE_OK);
    // The first call after load seeds this thread; the others are never seeded.
    library().GetRandChar();

    std::atomic<int> waiting{thread_count};
    std::vector<std::vector<Results>> got(thread_count);
    std::vector<std::vector<std::uint8_t>> random_bytes(thread_count);
    std::vector<std::thread> threads;
    for (int index = 0; index < thread_count; ++index) {
        threads.emplace_back([&, index] {
            // Start together, so that the calls overlap.
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) {
                got[index].push_back(one_round(index, paths[index]));
                for (int i = 0; i < 4; ++i) random_bytes[index].push_back(library().GetRandChar());
                const std::uint32_t word = library().GetRandInt();  // the first byte drawn on top
                for (int shift = 24; shift >= 0; shift -= 8)
                    random_bytes[index].push_back(static_cast<std::uint8_t>(word >> shift));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const std::vector<std::uint8_t> unseeded = unseeded_random_bytes(8 * rounds);
    for (int index = 0; index < thread_count; ++index) {
        SCOPED_TRACE("thread " + std::to_string(index));
        for (int round = 0; round < rounds; ++round)
            EXPECT_TRUE(got[index][round] == expected[index]) << "round " << round << " differs";
        EXPECT_EQ(random_bytes[index], unseeded);
    }
}

}  // namespace
