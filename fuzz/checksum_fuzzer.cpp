// The one-pass checksums against their definition: each 64 KiB piece of the
// range read by the image reader into a scratch image of 0xFF bytes, summed
// when the reader found data in it. Any difference is a failure.
//
// An input that begins with ':' is a whole HEX file summed around the
// addresses it holds; any other input begins with the range (first, last:
// 4 bytes each, least significant first) and the blocks one pass may hold
// (1 byte: 1 to 4, or the library's own number), and the file follows.
// Ranges are cut to at most four pieces to keep the definition cheap. The
// scalar paths, forced, must give the same sums as the fast ones.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "hexfile/checksum.h"
#include "hexfile/fast_paths.h"
#include "hexfile/reader.h"

namespace {

using tarvek::hexfile::read_image;

constexpr std::uint32_t most_pieces = 4;

struct Sums {
    std::uint32_t bytes = 0;
    std::uint32_t words = 0;
};

Sums per_piece_sums(const char* path, std::uint32_t first, std::uint32_t last) {
    Sums sums;
    std::vector<std::uint8_t> scratch(65536);
    std::uint32_t a = first;
    for (;;) {
        const bool final_piece = (a >> 16) == (last >> 16);
        const std::uint32_t b = final_piece ? last : (a | 0xFFFF);
        scratch.assign(65536, 0xFF);
        if (read_image(path, scratch.data(), a, b).code == HEXFILE_OK) {
            const std::uint32_t length = b - a + 1;
            for (std::uint32_t k = 0; k < length; ++k) sums.bytes += scratch[k];
            for (std::uint32_t k = 0; k < length; k += 4) {
                std::uint32_t word = 0;
                for (std::uint32_t j = k; j < k + 4; ++j) word = word << 8 | (j < length ? scratch[j] : 0xFFu);
                sums.words += word;
            }
        }
        if (final_piece) return sums;
        a = (a | 0xFFFF) + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::InputCursor input(data, size);
    const bool whole_file = size > 0 && data[0] == ':';
    std::uint32_t first = 0, last = 0;
    std::size_t blocks_per_pass = tarvek::hexfile::default_blocks_per_pass;
    if (!whole_file) {
        first = input.u32();
        last = input.u32();
        const std::uint8_t passes = input.byte();
        if (passes < 0xF0) blocks_per_pass = 1 + passes % 4;
    }
    const std::string& path = tarvek::fuzz::scratch_path("checksum.hex");
    tarvek::fuzz::write_whole_file(path, input.rest(), input.rest_size());

    if (whole_file) {
        const auto found = read_image(path.c_str(), nullptr, 0, 0xFFFFFFFF);
        if (found.code != HEXFILE_OK) return 0;
        first = found.lowest - 3;  // a little before, off the word grid
        last = found.highest + 5;
        blocks_per_pass = 1 + (size % 3);
    }
    const std::uint32_t pieces = (((last >> 16) - (first >> 16)) & 0xFFFF) + 1;
    if (pieces > most_pieces) {
        const std::uint32_t upper = ((first >> 16) + pieces % most_pieces) & 0xFFFF;
        last = upper << 16 | (last & 0xFFFF);
    }

    const auto fast = tarvek::hexfile::range_sums(path.c_str(), first, last, blocks_per_pass);
    tarvek::hexfile::force_scalar_paths(true);
    const auto scalar = tarvek::hexfile::range_sums(path.c_str(), first, last, blocks_per_pass);
    tarvek::hexfile::force_scalar_paths(false);
    if (scalar.byte_sum != fast.byte_sum || scalar.word_sum != fast.word_sum)
        tarvek::fuzz::fail("the scalar and the fast paths disagree");
    const Sums defined = per_piece_sums(path.c_str(), first, last);
    if (fast.byte_sum != defined.bytes) tarvek::fuzz::fail("byte sum differs from the per-piece sum");
    if (fast.word_sum != defined.words) tarvek::fuzz::fail("word sum differs from the per-piece sum");
    return 0;
}
