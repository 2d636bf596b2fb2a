// The files that the tarvek command's whole-file jobs are timed on
// (bench/run_segment_bench.py), and one library read of each, which they are
// measured against.
//
//   segments_bench make FILE          100,000 segments of 16 random bytes
//                                     spread evenly over the 4 GiB space, each
//                                     with the Extended Linear Address record
//                                     its page needs, and an End Of File record
//   segments_bench make-second FILE   the same, each segment halfway between
//                                     two of the first file's, other bytes: a
//                                     merge of both has 200,000 segments
//   segments_bench make-pieces DIR    a 16 MiB image of random bytes at
//                                     0x08000000 in 100 files of one piece each,
//                                     DIR/piece-00.hex .. DIR/piece-99.hex
//   segments_bench read FILE...       one readhexfiletobuffer over the whole
//                                     space (a scan: no buffer) of each file,
//                                     the best wall time of 5 runs, summed over
//                                     the files, in seconds
//   segments_bench read-once FILE...  one such read of each file and nothing
//                                     else: timed as a whole process, the cost
//                                     of a host that reads the job's inputs
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tarvek.h"

namespace {

constexpr std::uint32_t segments = 100000;
constexpr int runs = 5;
constexpr std::uint32_t image_size = 16 << 20;
constexpr std::uint32_t image_start = 0x08000000;
constexpr std::uint32_t pieces = 100;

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

// Data records for bytes at address, each page announced when it changes.
void put_data(std::string& text, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count,
              unsigned& page) {
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t at = address + done;
        if (at >> 16 != page) {
            page = at >> 16;
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)};
            put_record(text, 0x04, 0, upper, 2);
        }
        const std::uint32_t record = std::min<std::uint32_t>({16, count - done, 16 - at % 16});
        put_record(text, 0x00, at & 0xFFFF, bytes + done, record);
        done += record;
    }
}

int save(const std::string& path, std::string& text) {
    text += ":00000001FF\n";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

// The segments at index * 4 GiB / segments (a multiple of 16), moved up by shift.
int make(const char* path, std::uint32_t shift, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    unsigned page = 0;
    for (std::uint32_t index = 0; index < segments; ++index) {
        const auto address =
            (static_cast<std::uint32_t>((std::uint64_t{index} << 32) / segments) & ~std::uint32_t{15}) + shift;
        std::uint8_t bytes[16];
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
        put_data(text, address, bytes, 16, page);
    }
    return save(path, text);
}

int make_pieces(const std::string& folder) {
    std::mt19937 random(16);
    std::vector<std::uint8_t> image(image_size);
    for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(random());
    const std::uint32_t piece = image_size / pieces;
    for (std::uint32_t index = 0; index < pieces; ++index) {
        const std::uint32_t offset = index * piece;
        const std::uint32_t count = index + 1 == pieces ? image_size - offset : piece;
        std::string text;
        unsigned page = ~0u;
        put_data(text, image_start + offset, image.data() + offset, count, page);
        char name[32];
        std::snprintf(name, sizeof name, "/piece-%02u.hex", static_cast<unsigned>(index));
        if (save(folder + name, text) != 0) return 1;
    }
    return 0;
}

double best_read(const char* path) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        std::uint32_t lowest = 0, highest = 0;
        const auto start = std::chrono::steady_clock::now();
        if (readhexfiletobuffer(path, nullptr, 0, 0xFFFFFFFFu, &lowest, &highest) != 0) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int read(int count, char** paths) {
    double total = 0;
    for (int index = 0; index < count; ++index) {
        const double best = best_read(paths[index]);
        if (best < 0) return 1;
        total += best;
    }
    std::printf("%.4f\n", total);
    return 0;
}

int read_once(int count, char** paths) {
    for (int index = 0; index < count; ++index) {
        std::uint32_t lowest = 0, highest = 0;
        if (readhexfiletobuffer(paths[index], nullptr, 0, 0xFFFFFFFFu, &lowest, &highest) != 0) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Halfway between two segments of the first file, on a multiple of 16.
    const std::uint32_t halfway = static_cast<std::uint32_t>((std::uint64_t{1} << 31) / segments) & ~std::uint32_t{15};
    if (command == "make" && argc == 3) return make(argv[2], 0, 100000);
    if (command == "make-second" && argc == 3) return make(argv[2], halfway, 200000);
    if (command == "make-pieces" && argc == 3) return make_pieces(argv[2]);
    if (command == "read" && argc >= 3) return read(argc - 2, argv + 2);
    if (command == "read-once" && argc >= 3) return read_once(argc - 2, argv + 2);
    std::fprintf(stderr,
                 "usage: segments_bench make FILE | make-second FILE | make-pieces DIR | read FILE... | "
                 "read-once FILE...\n");
    return 2;
}
