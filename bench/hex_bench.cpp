// Throughput of the HEX reader and writer through the library's exports.
//
//   hex_bench image FILE.bin          writes the 16 MiB test image (random bytes)
//   hex_bench write FILE.bin FILE.hex appends FILE.bin as HEX at 0x08000000
//   hex_bench read FILE.hex           reads FILE.hex over the image's window
//   hex_bench floors FILE.bin FILE.hex
//                                     writes and reads FILE.hex with the library
//                                     and with the floors (hex_floors.h), checks
//                                     that the images agree and prints the ratios
//
// write and read print the best wall time of several runs in seconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/hex_floors.h"
#include "tarvek.h"

namespace {

constexpr std::uint32_t image_start = 0x08000000;
constexpr std::size_t image_size = 16u << 20;
constexpr int runs = 5;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool load(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    bytes.assign(image_size, 0);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    return read == bytes.size();
}

int make_image(const char* path) {
    std::vector<std::uint8_t> bytes(image_size);
    std::mt19937 random(16);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // Keep a few all-0xFF records, as real firmware has, so the fill rule runs.
    std::memset(bytes.data() + 0x1000, 0xFF, 0x400);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

int time_write(const char* binary, const char* hex) {
    std::vector<std::uint8_t> bytes;
    if (!load(binary, bytes)) return 1;
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        std::remove(hex);
        const auto start = std::chrono::steady_clock::now();
        // end - start = size - 1 has remainder 15: the last record takes the
        // byte at end, so exactly the image is written.
        if (writehexfilefrombuffer(hex, bytes.data(), image_start,
                                   image_start + static_cast<std::uint32_t>(image_size - 1),
                                   0xFF) != 0)
            return 1;
        best = std::min(best, seconds_since(start));
    }
    std::printf("%.4f\n", best);
    return 0;
}

int time_read(const char* hex) {
    std::vector<std::uint8_t> bytes(image_size);
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        std::uint32_t lowest = 0, highest = 0;
        const auto start = std::chrono::steady_clock::now();
        if (readhexfiletobuffer(hex, bytes.data(), image_start,
                                image_start + static_cast<std::uint32_t>(image_size - 1), &lowest,
                                &highest) != 0)
            return 1;
        best = std::min(best, seconds_since(start));
    }
    std::printf("%.4f\n", best);
    return 0;
}

// The best time of `run`; `prepare` (removing the last run's output) runs
// before each and is not timed.
template <class Prepare, class Run>
double best_of_runs(Prepare&& prepare, Run&& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

void print_row(const char* what, double seconds, double floor_seconds, double megabytes) {
    std::printf("%-28s %8.1f ms %8.0f MB/s", what, seconds * 1e3, megabytes / seconds);
    if (floor_seconds > 0) std::printf(" %6.2fx the floor", seconds / floor_seconds);
    std::printf("\n");
}

int compare_with_floors(const char* binary, const char* hex) {
    std::vector<std::uint8_t> bytes;
    if (!load(binary, bytes)) return 1;
    const std::uint32_t last = image_start + static_cast<std::uint32_t>(image_size - 1);
    const double write = best_of_runs([&] { std::remove(hex); }, [&] {
        return writehexfilefrombuffer(hex, bytes.data(), image_start, last, 0xFF) == 0;
    });
    std::vector<char> text;
    if (write < 0 || !tarvek::bench::load_whole_file(hex, text)) return 1;
    const std::string copy = std::string(hex) + ".floor";
    const double write_floor = best_of_runs([&] { std::remove(copy.c_str()); },
                                            [&] { return tarvek::bench::write_in_one_call(copy.c_str(), text); });
    std::remove(copy.c_str());

    // Fill where the writer left records out, as the image has it.
    std::vector<std::uint8_t> image(image_size, 0xFF), floor_image(image_size, 0xFF);
    const auto nothing = [] {};
    const double read = best_of_runs(nothing, [&] {
        std::uint32_t lowest = 0, highest = 0;
        return readhexfiletobuffer(hex, image.data(), image_start, last, &lowest, &highest) == 0;
    });
    const double read_floor = best_of_runs(nothing, [&] {
        return tarvek::bench::read_with_pair_table(hex, floor_image.data(), image_start, image_size);
    });
    if (read < 0 || read_floor < 0 || write_floor < 0) return 1;
    if (image != bytes || floor_image != image) {
        std::fprintf(stderr, "the images of the library, the floor and the file differ\n");
        return 1;
    }
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    std::printf("%.1f MB of HEX text, best of %d runs each\n", megabytes, runs);
    print_row("write (library)", write, write_floor, megabytes);
    print_row("write floor (one write)", write_floor, 0, megabytes);
    print_row("read (library)", read, read_floor, megabytes);
    print_row("read floor (pair table)", read_floor, 0, megabytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "image" && argc == 3) return make_image(argv[2]);
    if (command == "write" && argc == 4) return time_write(argv[2], argv[3]);
    if (command == "read" && argc == 3) return time_read(argv[2]);
    if (command == "floors" && argc == 4) return compare_with_floors(argv[2], argv[3]);
    std::fprintf(stderr, "usage: hex_bench image BIN | write BIN HEX | read HEX | floors BIN HEX\n");
    return 2;
}
