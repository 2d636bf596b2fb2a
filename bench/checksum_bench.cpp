// Cost of the range checksums through the library's exports, against one
// image read of the same file and against the per-piece method (one image
// read per 64 KiB piece of the range).
//
//   checksum_bench make FILE.hex        writes the 16 MiB test image at 0x08000000
//   checksum_bench time FILE.hex        prints one "name seconds [value]" line per measure
//   checksum_bench make-sparse FILE.hex writes 16 bytes in each of the 65536 blocks and
//                                       two bytes below them, so no block's records come in
//                                       rising order
//   checksum_bench time-sparse FILE.hex times the whole space over that file, against one
//                                       image read of it (sparse_scan)
//
// Each figure is the best wall time of several runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fstream>
#elif defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#endif

#include "tarvek.h"

namespace {

constexpr std::uint32_t image_start = 0x08000000;
constexpr std::uint32_t image_size = 16u << 20;
constexpr std::uint32_t image_last = image_start + image_size - 1;
constexpr int runs = 5;
// The per-piece method over this many blocks; its cost per block is taken
// to the full ranges.
constexpr std::uint32_t per_piece_blocks = 4;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Call>
double best_of(int count, Call&& call) {
    double best = 1e9;
    for (int run = 0; run < count; ++run) {
        const auto start = std::chrono::steady_clock::now();
        call();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

int make_file(const char* path) {
    std::vector<std::uint8_t> bytes(image_size);
    std::mt19937 random(16);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    std::memset(bytes.data() + 0x1000, 0xFF, 0x400);
    std::remove(path);
    return writehexfilefrombuffer(path, bytes.data(), image_start, image_last, 0xFF);
}

// The checksum as defined: one image read per piece.
std::uint32_t per_piece_checksum(const char* path, std::uint32_t first, std::uint32_t last) {
    static std::vector<std::uint8_t> scratch(65536);
    std::uint32_t sum = 0;
    for (std::uint32_t a = first;;) {
        const bool final_piece = (a >> 16) == (last >> 16);
        const std::uint32_t b = final_piece ? last : (a | 0xFFFF);
        std::fill(scratch.begin(), scratch.end(), 0xFF);
        if (readhexfiletobuffer(path, scratch.data(), a, b, nullptr, nullptr) == HEXFILE_OK)
            for (std::uint32_t k = 0; k <= b - a; ++k) sum += scratch[k];
        if (final_piece) return sum;
        a = (a | 0xFFFF) + 1;
    }
}

// Peak resident memory of this process in KiB, where the system tells it.
long peak_kib() {
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long value = 0;
            status >> value;
            return value;
        }
    }
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#endif
    return -1;
}

int time_all(const char* path) {
    std::vector<std::uint8_t> image(image_size);
    const long peak_before = peak_kib();
    std::uint32_t sum = 0;
    const double full_range =
        best_of(runs, [&] { sum = readhexfilechecksum(path, 0, 0xFFFFFFFF); });
    std::printf("checksum_0_to_ffffffff %.4f 0x%08X\n", full_range, sum);
    const long peak_after = peak_kib();
    if (peak_before >= 0)
        std::printf("checksum_peak_kib %ld\n", peak_after - peak_before);

    const double read = best_of(runs, [&] {
        readhexfiletobuffer(path, image.data(), image_start, image_last, nullptr, nullptr);
    });
    std::printf("read_image %.4f\n", read);
    const double image_range =
        best_of(runs, [&] { sum = readhexfilechecksum(path, image_start, image_last); });
    std::printf("checksum_image_range %.4f 0x%08X\n", image_range, sum);
    const double words =
        best_of(runs, [&] { sum = readhexfilechecksum32(path, image_start, image_last); });
    std::printf("checksum32_image_range %.4f 0x%08X\n", words, sum);
    const std::uint32_t small_last = image_start + per_piece_blocks * 0x10000 - 1;
    const double fast_small = best_of(runs, [&] { sum = readhexfilechecksum(path, image_start, small_last); });
    std::printf("checksum_%u_blocks %.4f 0x%08X\n", per_piece_blocks, fast_small, sum);
    const double per_piece =
        best_of(1, [&] { sum = per_piece_checksum(path, image_start, small_last); });
    std::printf("per_piece_%u_blocks %.4f 0x%08X\n", per_piece_blocks, per_piece, sum);
    return 0;
}

int make_sparse_file(const char* path) {
    std::remove(path);
    std::vector<std::uint8_t> bytes(16);
    for (std::uint32_t block = 0; block < 0x10000; ++block) {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<std::uint8_t>(block * 7 + k);
        const std::uint32_t start = block << 16 | 0x10 | ((block * 0x1234u) & 0xFFF0u);
        if (writehexfilefrombuffer(path, bytes.data(), start, start + 15, 0xFF) != 0) return 1;
        // A record below the first one: the block cannot be summed as it comes.
        const std::uint32_t below = block << 16;
        if (writehexfilefrombuffer(path, bytes.data(), below, below + 1, 0xFF) != 0) return 1;
    }
    return 0;
}

int time_sparse(const char* path) {
    const long peak_before = peak_kib();
    std::uint32_t sum = 0;
    const double full_range = best_of(3, [&] { sum = readhexfilechecksum(path, 0, 0xFFFFFFFF); });
    std::printf("sparse_checksum_0_to_ffffffff %.4f 0x%08X\n", full_range, sum);
    if (peak_before >= 0) std::printf("sparse_checksum_peak_kib %ld\n", peak_kib() - peak_before);
    const double read = best_of(3, [&] {
        readhexfiletobuffer(path, nullptr, 0, 0xFFFFFFFF, nullptr, nullptr);
    });
    std::printf("sparse_scan %.4f\n", read);
    const std::uint32_t blocks = 64;
    const double per_piece = best_of(1, [&] { sum = per_piece_checksum(path, 0, blocks * 0x10000 - 1); });
    std::printf("sparse_per_piece_%u_blocks %.4f 0x%08X\n", blocks, per_piece, sum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 3) return make_file(argv[2]);
    if (command == "time" && argc == 3) return time_all(argv[2]);
    if (command == "make-sparse" && argc == 3) return make_sparse_file(argv[2]);
    if (command == "time-sparse" && argc == 3) return time_sparse(argv[2]);
    std::fprintf(stderr, "usage: checksum_bench make|time|make-sparse|time-sparse HEX\n");
    return 2;
}
