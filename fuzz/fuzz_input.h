// What the fuzz targets share: reading fixed-size fields off the front of
// an input, and a scratch file of the running process for the HEX services,
// which read and write files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace tarvek::fuzz {

// Takes fields off the front of the input; past its end every field is 0.
class InputCursor {
public:
    InputCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }

    // The bytes not taken yet.
    const std::uint8_t* rest() const { return data_; }
    std::size_t rest_size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The scratch files this process made; removed when it ends.
struct ScratchFiles {
    std::set<std::string> paths;
    ~ScratchFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

inline ScratchFiles& scratch_files() {
    static ScratchFiles files;
    return files;
}

// A file name private to this process, in memory-backed storage when there is
// some (fuzzing writes a file for every input).
inline const std::string& scratch_path(const char* suffix) {
    static const std::string folder = [] {
        const char* configured = std::getenv("TARVEK_FUZZ_TMP");
        if (configured != nullptr) return std::string(configured);
        return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    }();
    static std::string path;
    path = folder + "/tarvek_fuzz_" + std::to_string(getpid()) + "_" + suffix;
    scratch_files().paths.insert(path);
    return path;
}

// Replaces the file with exactly these bytes; aborts when it cannot, since
// every later result would be meaningless.
inline void write_whole_file(const std::string& path, const void* bytes, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(bytes, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

inline std::string read_whole_file(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

// Stops the run with a message: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

}  // namespace tarvek::fuzz
