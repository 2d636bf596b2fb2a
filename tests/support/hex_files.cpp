/*
 * Gives HEX tests their scratch files and an independent decoder to compare with. Paths come from
 * one folder per process, created at the first request and deleted at exit; the write helpers and
 * the converted images all go through it. Peer tools run through the shell, and srec_cat's binary
 * output is read back from that folder as the expected image.
 */
#include "tests/support/hex_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tarvek::test {

namespace {

struct TempFolder {
    fs::path path;
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "tarvek-hex";
        if (info != nullptr) name += std::string("-") + info->test_suite_name() + "-" + info->name();
        // Names of parameterized tests contain '/', which would otherwise split the folder name
        // into nested directories.
        std::replace(name.begin(), name.end(), '/', '_');
        path = fs::temp_directory_path() / (name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error, as an exception leaving a
        // destructor would end the program.
        fs::remove_all(path, ignored);
    }
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string temp_path(const std::string& file_name) {
    static TempFolder folder;  // each test runs in its own process
    return (folder.path / file_name).string();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion needs a void function and returns only from this one; the caller carries
    // on, so hex_file still returns its path after a failed write.
    ASSERT_TRUE(out.good()) << path;
}

std::string hex_file(const std::string& name, const std::string& text) {
    const std::string path = temp_path(name);
    write_bytes(path, text);
    return path;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string corpus_dir() {
    const std::string dir = TARVEK_CORPUS_DIR;
    std::error_code error;
    return fs::is_directory(dir, error) ? dir : std::string();
}

std::vector<std::string> corpus_files() {
    std::vector<std::string> names;
    const std::string dir = corpus_dir();
    if (dir.empty()) return names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".hex") names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting makes runs repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

#if defined(_WIN32)
int run_command(const std::string&) { return -1; }
bool have_tool(const std::string&) { return false; }
#else
int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    // The exit code has meaning only after a normal exit; a shell ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
bool have_tool(const std::string& program) {
    return run_command("command -v " + program + " >/dev/null 2>&1") == 0;
}
#endif

bool srec_cat_image(const std::string& hex_path, std::uint32_t first, std::uint32_t last,
                    std::uint8_t fill, std::vector<std::uint8_t>& image) {
    // Into the test's own folder: the input may lie in the shared corpus,
    // which other test programs read at the same time.
    const std::string out = temp_path(fs::path(hex_path).filename().string() + ".srec_cat.bin");
    // 64 bits are needed because `last` is inclusive: 0xFFFFFFFF gives an end of 0x100000000,
    // which would wrap to 0 in 32 bits.
    const std::uint64_t end = std::uint64_t{last} + 1;
    const std::uint64_t size = end - first;
    char filters[200];
    // Filters apply from left to right: crop by original addresses, shift the range down to 0,
    // then fill its gaps. For 0x100..0x1FF with fill 0xFF this gives "-crop 0x100 0x200 -offset
    // -0x100 -fill 0xFF 0 0x100", so image[0] is the byte at `first`.
    std::snprintf(filters, sizeof filters,
                  " -intel -crop 0x%X 0x%llX -offset -0x%X -fill 0x%02X 0 0x%llX -o ", first,
                  static_cast<unsigned long long>(end), first, fill,
                  static_cast<unsigned long long>(size));
    const std::string command =
        "srec_cat " + quoted(hex_path) + filters + quoted(out) + " -binary 2>/dev/null";
    // On a failed command `image` keeps its previous contents.
    if (run_command(command) != 0) return false;
    const std::string bytes = read_bytes(out);
    image.assign(bytes.begin(), bytes.end());
    return image.size() == size;
}

}  // namespace tarvek::test
