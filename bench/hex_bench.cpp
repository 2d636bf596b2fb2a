// Throughput of the HEX reader and writer through the library's exports.
//
//   hex_bench image FILE.bin          writes the 16 MiB test image (random bytes)
//   hex_bench write FILE.bin FILE.hex appends FILE.bin as HEX at 0x08000000
//   hex_bench read FILE.hex           reads FILE.hex over the image's window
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

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "image" && argc == 3) return make_image(argv[2]);
    if (command == "write" && argc == 4) return time_write(argv[2], argv[3]);
    if (command == "read" && argc == 3) return time_read(argv[2]);
    std::fprintf(stderr, "usage: hex_bench image BIN | write BIN HEX | read HEX\n");
    return 2;
}
