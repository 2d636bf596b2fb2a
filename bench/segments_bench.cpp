// The file of many small segments that the tarvek command's whole-file jobs
// are timed on (bench/run_segment_bench.py), and one library read of it,
// which they are measured against.
//
//   segments_bench make FILE   100,000 segments of 16 random bytes spread
//                              evenly over the 4 GiB space, each with the
//                              Extended Linear Address record its page
//                              needs, and an End Of File record
//   segments_bench read FILE   one readhexfiletobuffer over the whole space
//                              (a scan: no buffer), best wall time of 5 runs
//                              in seconds
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "tarvek.h"

namespace {

constexpr std::uint32_t segments = 100000;
constexpr int runs = 5;

// A record line with its checksum.
void put_record(std::string& text, unsigned type, unsigned offset, const std::uint8_t* data, unsigned count) {
    char pair[4];
    unsigned sum = count + (offset >> 8) + (offset & 0xFF) + type;
    text += ':';
    const auto put = [&](unsigned value) {
        std::snprintf(pair, sizeof pair, "%02X", value & 0xFF);
        text += pair;
    };
    put(count);
    put(offset >> 8);
    put(offset);
    put(type);
    for (unsigned index = 0; index < count; ++index) {
        put(data[index]);
        sum += data[index];
    }
    put(0x100 - (sum & 0xFF));
    text += '\n';
}

int make(const char* path) {
    std::mt19937 random(100000);
    std::string text;
    unsigned page = 0;
    for (std::uint32_t index = 0; index < segments; ++index) {
        const auto address =
            static_cast<std::uint32_t>((std::uint64_t{index} << 32) / segments) & ~std::uint32_t{15};
        if (address >> 16 != page) {
            page = address >> 16;
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)};
            put_record(text, 0x04, 0, upper, 2);
        }
        std::uint8_t bytes[16];
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
        put_record(text, 0x00, address & 0xFFFF, bytes, 16);
    }
    text += ":00000001FF\n";
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

int read(const char* path) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        std::uint32_t lowest = 0, highest = 0;
        const auto start = std::chrono::steady_clock::now();
        if (readhexfiletobuffer(path, nullptr, 0, 0xFFFFFFFFu, &lowest, &highest) != 0) return 1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%.4f\n", best);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 3) return make(argv[2]);
    if (command == "read" && argc == 3) return read(argv[2]);
    std::fprintf(stderr, "usage: segments_bench make FILE | read FILE\n");
    return 2;
}
