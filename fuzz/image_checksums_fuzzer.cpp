// The range checksums worked out from the image model against the library's
// own (the one-pass checksums the exports answer with). The command takes
// them from the image only for a file read whole, but they must agree on
// any file whose records hold no invalid pair before valid ones: that is
// the one case where a read of one 64 KiB piece stores what a read from
// below does not (image/hex_reading.h). Wrong checksums, stray lines, long
// lines, lines after the End Of File record and the rest are fair game.
//
// An input that begins with ':' is a whole HEX file summed around the
// addresses it holds; any other input begins with the range (first, last:
// 4 bytes each, least significant first), and the file follows.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "hexfile/checksum.h"
#include "image/hex_reading.h"
#include "image/range_checksums.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::InputCursor input(data, size);
    const bool whole_file = size > 0 && data[0] == ':';
    std::uint32_t first = 0, last = 0;
    if (!whole_file) {
        first = input.u32();
        last = input.u32();
    }
    const std::string& path = tarvek::fuzz::scratch_path("image-checksums.hex");
    tarvek::fuzz::write_whole_file(path, input.rest(), input.rest_size());

    tarvek::image::HexReading reading;
    if (tarvek::image::read_hex_file(path.c_str(), reading) != tarvek::image::ReadResult::ok) return 0;
    for (const tarvek::image::PassedOver& entry : reading.passed_over)
        if (entry.kind == tarvek::image::PassedOverKind::data_cut_short) return 0;
    if (whole_file) {
        if (reading.image.empty()) return 0;
        first = reading.image.lowest() - 3;  // a little before, off the word grid
        last = reading.image.highest() + 5;
    }
    const tarvek::image::RangeChecksums ours = tarvek::image::range_checksums(reading.image, first, last);
    const tarvek::hexfile::RangeSums library = tarvek::hexfile::range_sums(path.c_str(), first, last);
    if (ours.byte_sum != library.byte_sum) tarvek::fuzz::fail("byte sum differs from the library's");
    if (ours.word_sum != library.word_sum) tarvek::fuzz::fail("word sum differs from the library's");
    return 0;
}
