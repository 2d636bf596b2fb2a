// Cost of each HEX export against a bare open, read and close of the same
// file (the floor), on files from 1 KiB to the 16 MiB image's 46 MB, the
// writers also against a bare append of one record's bytes and against a
// bare open, read of the whole file, append of one record and close (what
// any appender that must learn the bases in force does at least); and 1000
// appends of one block each building a file of 1 MB of data.
//
//   small_calls_bench FOLDER   writes its files into FOLDER and prints one line
//                              per export and size: seconds per call and the
//                              ratio to the floor (the checksums also to a read)
//   small_calls_bench FOLDER SIZE...
//                              only the sizes named (1KiB, 64KiB, 1MiB, 46MB),
//                              without the 1000 appends
//
// Each figure is the best of several rounds of repeated calls.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tarvek.h"

namespace {

constexpr std::uint32_t image_start = 0x08000000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per call of each of several calls, measured in turns: a round
// times a batch of repeated calls of each, long enough to time, one after
// the other, so that a slow spell of the machine (it lasts about a round)
// meets them alike and their ratios hold; the best round of each. Under
// Wine a round now and then takes half as long again for no reason of the
// call's (the same export measured twice differed so), hence 9 rounds.
template <std::size_t count>
std::array<double, count> per_call_in_turns(std::size_t file_bytes,
                                            const std::array<std::function<void()>, count>& calls) {
    const int repeats = file_bytes < (1u << 20) ? 200 : file_bytes < (8u << 20) ? 20 : 1;
    const int rounds = file_bytes < (8u << 20) ? 9 : 5;
    std::array<double, count> best;
    best.fill(1e9);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < count; ++k) {
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < repeats; ++n) calls[k]();
            best[k] = std::min(best[k], seconds_since(start) / repeats);
        }
    }
    return best;
}

// Seconds per call of each of several appends, in turns call by call: each
// call gets its own copy of the file, made before the round, so every
// append meets the file as it is, and the appends take turns on them one
// call each, so that a slow spell meets them alike; the best round of each.
// (Timed one batch after the other, and under Wine even in turns batch by
// batch, a bare append came out slower than a read of the whole file
// followed by that append.)
template <std::size_t count>
std::array<double, count> per_append_in_turns(
    const std::string& path, std::size_t file_bytes,
    const std::array<std::function<void(const std::string&)>, count>& appends) {
    const int calls = file_bytes < (1u << 20) ? 100 : file_bytes < (8u << 20) ? 10 : 1;
    const int rounds = file_bytes < (8u << 20) ? 9 : 3;
    std::vector<char> contents(file_bytes);
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        contents.resize(std::fread(contents.data(), 1, contents.size(), in));
        std::fclose(in);
    }
    std::array<double, count> best;
    best.fill(1e9);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> copies;
        for (int n = 0; n < calls; ++n) {
            for (std::size_t k = 0; k < count; ++k) {
                copies.push_back(path + ".copy" + std::to_string(n) + "_" + std::to_string(k));
                std::FILE* out = std::fopen(copies.back().c_str(), "wb");
                if (out == nullptr) return best;
                std::fwrite(contents.data(), 1, contents.size(), out);
                std::fclose(out);
            }
        }
        std::array<double, count> spent{};
        for (int n = 0; n < calls; ++n) {
            for (std::size_t k = 0; k < count; ++k) {
                const auto start = std::chrono::steady_clock::now();
                appends[k](copies[static_cast<std::size_t>(n) * count + k]);
                spent[k] += seconds_since(start);
            }
        }
        for (std::size_t k = 0; k < count; ++k) best[k] = std::min(best[k], spent[k] / calls);
        for (const std::string& copy : copies) std::remove(copy.c_str());
    }
    return best;
}

std::vector<std::uint8_t> random_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(16);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

long file_size(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return -1;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fclose(in);
    return size;
}

// The floor: the whole file into memory, in the C runtime's plain way.
void read_whole(const std::string& path, std::vector<char>& into) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return;
    while (std::fread(into.data(), 1, into.size(), in) == into.size()) {
    }
    std::fclose(in);
}

// A HEX file of about `hex_bytes` (44 characters a 16-byte record) with a
// start record, its image's data size returned.
std::uint32_t make_hex(const std::string& path, std::size_t hex_bytes,
                       const std::vector<std::uint8_t>& bytes) {
    const auto data = static_cast<std::uint32_t>(std::min(bytes.size(), hex_bytes / 44 * 16));
    std::remove(path.c_str());
    writehexfilefrombuffer(path.c_str(), bytes.data(), image_start, image_start + data - 1, 0x00);
    writehexfilestartaddress(path.c_str(), image_start);
    return data;
}

void print(const char* name, const char* size, double seconds, double floor, double read) {
    std::printf("%-24s %-6s %12.1f us  %6.2fx floor", name, size, seconds * 1e6, seconds / floor);
    if (read > 0) std::printf("  %6.2fx read", seconds / read);
    std::printf("\n");
}

void time_size(const std::string& folder, const char* label, std::size_t hex_bytes,
               const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/small_" + label + ".hex";
    const std::uint32_t data = make_hex(path, hex_bytes, bytes);
    const std::uint32_t last = image_start + data - 1;
    const auto size = static_cast<std::size_t>(file_size(path));
    std::vector<char> whole(64 * 1024);
    std::vector<std::uint8_t> image(data);
    const std::array<double, 6> readers = per_call_in_turns<6>(size, {
        [&] { read_whole(path, whole); },
        [&] {
            std::uint32_t lowest = 0, highest = 0;
            readhexfiletobuffer(path.c_str(), image.data(), image_start, last, &lowest, &highest);
        },
        [&] {
            std::uint32_t address = 0;
            readhexfilestartaddress(path.c_str(), &address);
        },
        [&] { readhexfilechecksum(path.c_str(), image_start, last); },
        [&] { readhexfilechecksum32(path.c_str(), image_start, last); },
        [&] { readhexfilechecksum(path.c_str(), 0, 0xFFFFFFFF); },
    });
    const double floor = readers[0], read = readers[1], start = readers[2];
    const double sum = readers[3], sum32 = readers[4], whole_space = readers[5];
    static const char line[] = ":10000000000102030405060708090A0B0C0D0E0F78\n";
    const std::array<double, 4> appenders = per_append_in_turns<4>(path, size, {
        // The writers' floor: one record's worth of bytes appended in the C
        // runtime's plain way.
        [](const std::string& copy) {
            if (std::FILE* out = std::fopen(copy.c_str(), "ab")) {
                std::fwrite(line, 1, sizeof line - 1, out);
                std::fclose(out);
            }
        },
        // The floor of an appender that reads first: the whole file through,
        // then the record behind it, on one stream ("a+": reads from the
        // start, writes at the end; a read that met the end may be followed
        // by a write).
        [&](const std::string& copy) {
            if (std::FILE* file = std::fopen(copy.c_str(), "a+b")) {
                while (std::fread(whole.data(), 1, whole.size(), file) == whole.size()) {
                }
                std::fwrite(line, 1, sizeof line - 1, file);
                std::fclose(file);
            }
        },
        [&](const std::string& copy) {
            writehexfilefrombuffer(copy.c_str(), bytes.data(), image_start + data, image_start + data + 15, 0x00);
        },
        [](const std::string& copy) { writehexfilestartaddress(copy.c_str(), image_start); },
    });
    const double write_floor = appenders[0], read_append_floor = appenders[1];
    const double append = appenders[2], append_start = appenders[3];
    std::printf("%s: %zu bytes\n", label, size);
    print("open+read+close", label, floor, floor, 0);
    print("readhexfiletobuffer", label, read, floor, 0);
    print("readhexfilestartaddress", label, start, floor, 0);
    print("readhexfilechecksum", label, sum, floor, read);
    print("readhexfilechecksum32", label, sum32, floor, read);
    print("checksum 0..0xFFFFFFFF", label, whole_space, floor, read);
    std::printf("%-24s %-6s %12.1f us  (the writers' floor)\n", "open+append+close", label, write_floor * 1e6);
    std::printf("%-24s %-6s %12.1f us  (the writers' floor with the read)\n", "open+read+append+close", label,
                read_append_floor * 1e6);
    print("writehexfilefrombuffer", label, append, floor, 0);
    std::printf("%56s%6.2fx append floor  %6.2fx read+append floor\n", "", append / write_floor,
                append / read_append_floor);
    print("writehexfilestartaddress", label, append_start, floor, 0);
    std::printf("%56s%6.2fx append floor  %6.2fx read+append floor\n", "", append_start / write_floor,
                append_start / read_append_floor);
    std::remove(path.c_str());
}

// 1000 appends of 1000 bytes each, one after the other, building 1 MB.
void time_appends(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/small_appends.hex";
    std::remove(path.c_str());
    constexpr std::uint32_t block = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t n = 0; n < 1000; ++n)
        writehexfilefrombuffer(path.c_str(), bytes.data() + n * block, image_start + n * block,
                               image_start + (n + 1) * block - 1, 0x00);
    std::printf("1000 appends of 1000 bytes: %.3f s (%ld bytes)\n", seconds_since(start), file_size(path));
    std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: small_calls_bench FOLDER [1KiB|64KiB|1MiB|46MB]...\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<std::uint8_t> bytes = random_bytes(16u << 20);
    struct Size {
        const char* label;
        std::size_t hex_bytes;
    };
    const Size sizes[] = {{"1KiB", 1024}, {"64KiB", 64 * 1024}, {"1MiB", 1024 * 1024}, {"46MB", 50u << 20}};
    for (const Size& size : sizes) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || std::string(argv[i]) == size.label;
        if (wanted) time_size(folder, size.label, size.hex_bytes, bytes);
    }
    if (argc == 2) time_appends(folder, bytes);
    return 0;
}
