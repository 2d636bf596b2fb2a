// Cost of the range checksums through the library's exports, against one
// image read of the same file and against the per-piece method (one image
// read per 64 KiB piece of the range).
//
//   checksum_bench make FILE.hex        writes the 16 MiB test image at 0x08000000
//   checksum_bench time FILE.hex        prints one "name seconds [value]" line per measure
//   checksum_bench make-sparse FILE.hex writes 16 bytes in each of the 65536 blocks and
//                                       two bytes below them, so no block's records come in
//                                       rising order (4.9 MB)
//   checksum_bench make-patched FILE.hex the same 16 bytes, and two bytes written over
//                                       them by the next record
//   checksum_bench make-rewritten FILE.hex the same 16 bytes in every block, then two
//                                       bytes over them in every block again, as when two
//                                       files are joined: each block takes the old bytes back
//   checksum_bench make-rewritten-twice FILE.hex the same, and then two more bytes over
//                                       them in every block: each block needs an image
//   checksum_bench make-rewritten-twice-4 FILE.hex the same with four records of 16
//                                       bytes in every block, the two later ones over
//                                       the first
//   checksum_bench time-sparse FILE.hex times the whole space over such a file, against
//                                       one image read of it (sparse_scan)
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

// One record line, with its checksum.
std::string record_line(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + "\n";
}

// Where the second record of a block goes in the files below.
enum class Second { below, over, over_later, over_later_twice };

// 16 bytes in each of the 65536 blocks (or `lines` records of 16 bytes, one
// after the other) and a second record of two bytes (and with
// over_later_twice a third), each after the Extended Linear Address record of
// its block.
int make_sparse_file(const char* path, Second second, std::uint32_t lines = 1) {
    const auto start_in = [lines](std::uint32_t block) {
        const std::uint32_t start = 0x10 | ((block * 0x1234u) & 0xFFF0u);
        return static_cast<std::uint16_t>(std::min(start, 0x10000 - 16 * lines));
    };
    const auto base = [](std::uint32_t block) {
        return record_line(4, 0, {static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)});
    };
    std::string text;
    std::vector<std::uint8_t> bytes(16);
    for (std::uint32_t block = 0; block < 0x10000; ++block) {
        text += base(block);
        for (std::uint32_t line = 0; line < lines; ++line) {
            for (std::size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = static_cast<std::uint8_t>(block * 7 + 16 * line + k);
            text += record_line(0, static_cast<std::uint16_t>(start_in(block) + 16 * line), bytes);
        }
        const std::vector<std::uint8_t> two = {static_cast<std::uint8_t>(~block), static_cast<std::uint8_t>(block)};
        if (second == Second::below) text += record_line(0, 0, two);
        if (second == Second::over) text += record_line(0, static_cast<std::uint16_t>(start_in(block) + 4), two);
    }
    // Two bytes over every block's first record, `at` into it, after all blocks.
    const auto rewrite_every_block = [&](std::uint16_t at, bool swapped) {
        for (std::uint32_t block = 0; block < 0x10000; ++block) {
            std::vector<std::uint8_t> two = {static_cast<std::uint8_t>(~block), static_cast<std::uint8_t>(block)};
            if (swapped) std::swap(two[0], two[1]);
            text += base(block) + record_line(0, static_cast<std::uint16_t>(start_in(block) + at), two);
        }
    };
    if (second == Second::over_later || second == Second::over_later_twice) rewrite_every_block(4, false);
    if (second == Second::over_later_twice) rewrite_every_block(10, true);
    text += ":00000001FF\n";
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}

int time_sparse(const char* path) {
    const long peak_before = peak_kib();
    std::uint32_t sum = 0;
    sum = readhexfilechecksum(path, 0, 0xFFFFFFFF);
    if (peak_before >= 0) std::printf("sparse_checksum_peak_kib %ld\n", peak_kib() - peak_before);
    // Checksum and read take turns, 25 times, so that a slow spell of the
    // machine meets both; the best of each is printed. (With 9 turns, a
    // spell that lasted all of them, a third of a second, once made the
    // checksum seem 1.4 times as slow as in the runs before and after.)
    double full_range = 1e9, read = 1e9;
    for (int round = 0; round < 25; ++round) {
        full_range = std::min(full_range, best_of(1, [&] { sum = readhexfilechecksum(path, 0, 0xFFFFFFFF); }));
        read = std::min(read, best_of(1, [&] { readhexfiletobuffer(path, nullptr, 0, 0xFFFFFFFF, nullptr, nullptr); }));
    }
    std::printf("sparse_checksum_0_to_ffffffff %.4f 0x%08X\n", full_range, sum);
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
    if (command == "make-sparse" && argc == 3) return make_sparse_file(argv[2], Second::below);
    if (command == "make-patched" && argc == 3) return make_sparse_file(argv[2], Second::over);
    if (command == "make-rewritten" && argc == 3) return make_sparse_file(argv[2], Second::over_later);
    if (command == "make-rewritten-twice" && argc == 3) return make_sparse_file(argv[2], Second::over_later_twice);
    if (command == "make-rewritten-twice-4" && argc == 3)
        return make_sparse_file(argv[2], Second::over_later_twice, 4);
    if (command == "time-sparse" && argc == 3) return time_sparse(argv[2]);
    std::fprintf(stderr,
                 "usage: checksum_bench "
                 "make|time|make-sparse|make-patched|make-rewritten|make-rewritten-twice|make-rewritten-twice-4|"
                 "time-sparse HEX\n");
    return 2;
}
