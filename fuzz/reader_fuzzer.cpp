// The image reader over arbitrary file bytes and windows. An input that
// begins with ':' is a whole HEX file read over every address; any other
// input begins with the window (first, last: 4 bytes each, least
// significant first) and the file follows.
//
// For every input the scan (no buffer) and the read into a buffer of exactly
// the window's size must agree on the result and the addresses; those lie in
// the window, and no byte of the buffer outside them changes. A whole file's
// buffer covers the addresses its scan found. The scalar paths, forced,
// must give the same result and the same buffer as the processor's own.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "hexfile/fast_paths.h"
#include "hexfile/reader.h"

namespace {

using tarvek::fuzz::fail;
using tarvek::hexfile::ImageReadResult;
using tarvek::hexfile::read_image;

// Buffers larger than this are not handed to the reader; the scan still
// covers the whole window.
constexpr std::uint32_t largest_buffer = 1u << 18;
constexpr std::uint8_t untouched = 0xA5;

void check_addresses(const ImageReadResult& result, std::uint32_t first, std::uint32_t last) {
    switch (result.code) {
        case HEXFILE_OK:
            if (!result.addresses_valid) fail("OK without addresses");
            if (result.lowest < first || result.highest > last || result.lowest > result.highest)
                fail("addresses outside the window");
            break;
        case HEXFILE_NO_DATA:
            if (result.addresses_valid && (result.lowest != 0xFFFFFFFF || result.highest != 0))
                fail("no data, but addresses other than 0xFFFFFFFF and 0");
            break;
        case HEXFILE_INTERNAL_ERROR:
            if (last >= first) fail("internal error for a valid window");
            break;
        default: fail("a regular file could not be read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::InputCursor input(data, size);
    std::uint32_t first = 0, last = 0xFFFFFFFF;
    if (size == 0 || data[0] != ':') {
        first = input.u32();
        last = input.u32();
    }
    const std::string& path = tarvek::fuzz::scratch_path("reader.hex");
    tarvek::fuzz::write_whole_file(path, input.rest(), input.rest_size());

    ImageReadResult scan = read_image(path.c_str(), nullptr, first, last);
    check_addresses(scan, first, last);
    if (last < first) return 0;
    if (first == 0 && last == 0xFFFFFFFF) {
        if (scan.code != HEXFILE_OK) return 0;
        first = scan.lowest;
        last = scan.highest;
        scan = read_image(path.c_str(), nullptr, first, last);
        check_addresses(scan, first, last);
    }

    // The buffer read covers the window, or its first largest_buffer bytes.
    const std::uint32_t buffer_last = last - first >= largest_buffer ? first + (largest_buffer - 1) : last;
    std::vector<std::uint8_t> buffer(std::size_t{buffer_last - first} + 1, untouched);
    const ImageReadResult read = read_image(path.c_str(), buffer.data(), first, buffer_last);
    check_addresses(read, first, buffer_last);
    if (buffer_last == last &&
        (read.code != scan.code || read.lowest != scan.lowest || read.highest != scan.highest))
        fail("the scan and the buffer read disagree");
    std::vector<std::uint8_t> scalar_buffer(buffer.size(), untouched);
    tarvek::hexfile::force_scalar_paths(true);
    const ImageReadResult scalar_read = read_image(path.c_str(), scalar_buffer.data(), first, buffer_last);
    tarvek::hexfile::force_scalar_paths(false);
    if (scalar_read.code != read.code || scalar_read.lowest != read.lowest ||
        scalar_read.highest != read.highest || scalar_buffer != buffer)
        fail("the scalar and the fast paths disagree");
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const std::uint32_t address = first + static_cast<std::uint32_t>(i);
        const bool stored = read.code == HEXFILE_OK && address >= read.lowest && address <= read.highest;
        if (!stored && buffer[i] != untouched) fail("a byte outside the stored addresses changed");
    }
    return 0;
}
