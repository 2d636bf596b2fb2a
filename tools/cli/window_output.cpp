#include "tools/cli/window_output.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace tarvek::cli {

namespace {

// Large enough that the calls cost nothing beside the bytes, small enough
// for any process; a C runtime may count one call's bytes in 32 bits, which
// a piece never nears.
constexpr std::uint64_t piece_size = std::uint64_t{1} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

WindowData data_in_window(const image::Image& image, std::uint32_t first, std::uint32_t last) {
    const std::size_t from = image.first_reaching(first);
    if (from == image.segment_count() || image.segment(from).first > last) return {};
    // The last segment that begins at or below last.
    std::size_t to = image.first_reaching(last);
    if (to == image.segment_count() || image.segment(to).first > last) --to;
    return {true, std::max(image.segment(from).first, first), std::min(image.segment(to).last, last)};
}

bool write_window(const image::Image& image, std::uint32_t first, std::uint32_t last, std::uint8_t fill,
                  const std::string& path, std::atomic<std::uint64_t>& written) {
    const std::uint64_t size = std::uint64_t{last} - first + 1;
    const std::size_t piece = static_cast<std::size_t>(std::min(size, piece_size));
    const std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[piece]);
    if (!bytes) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece, size - done));
        image.copy_out(static_cast<std::uint32_t>(first + done), count, bytes.get(), fill);
        if (std::fwrite(bytes.get(), 1, count, file.get()) != count) return false;
        done += count;
        written.store(done, std::memory_order_relaxed);
    }
    return std::fclose(file.release()) == 0;
}

}  // namespace tarvek::cli
