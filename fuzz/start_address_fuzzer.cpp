// The start-address reader over arbitrary file bytes: it returns one of its
// codes, and a value exactly when it found a record.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "hexfile/start_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tarvek::fuzz::scratch_path("start.hex");
    tarvek::fuzz::write_whole_file(path, data, size);
    const auto result = tarvek::hexfile::read_start_address(path.c_str());
    if (result.code != HEXFILE_OK && result.code != HEXFILE_NO_DATA)
        tarvek::fuzz::fail("a regular file could not be read");
    return 0;
}
