// The writer's round trip: any buffer, range and fill, appended to a file
// that may already hold address records or an unfinished line. Reading the
// file back over the range gives the buffer's bytes for every record that
// was not all fill and leaves the addresses of the others undefined, and
// every line written is a well-formed record whose checksum brings the sum
// of its bytes to 0 modulo 256, as srec_cat checks it. The scalar paths,
// forced, write the same file as the fast ones.
//
// Input: start (4 bytes, least significant first), length - 1 (2 bytes),
// fill (1), what the file holds before (1), then the buffer; where the input
// ends the buffer goes on with the fill byte.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "hexfile/fast_paths.h"
#include "hexfile/reader.h"
#include "hexfile/writer.h"

namespace {

using tarvek::fuzz::fail;

// Files the image is appended to; none defines a data byte.
const char* const existing_contents[] = {
    "",
    ":020000041234B4\n",           // upper linear bits 0x1234 in force
    ":020000021000EC\n",           // a segment base in force
    "; a comment without its line break",
    ":020000040000FA\n:020000021000EC\n",
};

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each line from `from` on: ':' then pairs of upper-case digits, as many as
// its count says, summing to 0.
void check_lines(const std::string& text, std::size_t from) {
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) fail("the last line has no line break");
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (line.empty()) continue;  // the break that ends an unfinished line
        if (line[0] != ':' || line.size() % 2 == 0 || line.size() < 11) fail("a line is not a record");
        std::vector<int> bytes;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int high = digit(line[i]), low = digit(line[i + 1]);
            if (high < 0 || low < 0) fail("a record holds a character that is not an upper-case digit");
            bytes.push_back(high * 16 + low);
        }
        if (static_cast<std::size_t>(bytes[0]) + 5 != bytes.size()) fail("a record's count does not match");
        int sum = 0;
        for (int value : bytes) sum += value;
        if (sum % 256 != 0) fail("a record's checksum is wrong");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::InputCursor input(data, size);
    std::uint32_t start = input.u32();
    const std::uint32_t length = 1 + input.u16() % 4096u;  // end - start
    const std::uint8_t fill = input.byte();
    const std::string existing = existing_contents[input.byte() % std::size(existing_contents)];
    if (start > 0xFFFFFFFF - length) start = 0xFFFFFFFF - length;
    const std::uint32_t end = start + length;

    std::vector<std::uint8_t> buffer(std::size_t{length} + 1, fill);
    for (std::size_t i = 0; i < buffer.size() && input.rest_size() > 0; ++i) buffer[i] = input.byte();

    const std::string& path = tarvek::fuzz::scratch_path("writer.hex");
    tarvek::fuzz::write_whole_file(path, existing.data(), existing.size());
    if (!tarvek::hexfile::append_image(path.c_str(), buffer.data(), start, end, fill))
        fail("appending to a regular file failed");
    const std::string text = tarvek::fuzz::read_whole_file(path);
    if (text.compare(0, existing.size(), existing) != 0) fail("the existing content changed");
    check_lines(text, existing.size());

    tarvek::fuzz::write_whole_file(path, existing.data(), existing.size());
    tarvek::hexfile::force_scalar_paths(true);
    const bool scalar_appended = tarvek::hexfile::append_image(path.c_str(), buffer.data(), start, end, fill);
    tarvek::hexfile::force_scalar_paths(false);
    if (!scalar_appended || tarvek::fuzz::read_whole_file(path) != text)
        fail("the scalar and the fast paths disagree");

    // Any value the buffer cannot tell from a written byte would hide a lost
    // record, so the untouched marker is the complement of the buffer's byte.
    std::vector<std::uint8_t> back(buffer.size());
    for (std::size_t i = 0; i < back.size(); ++i) back[i] = static_cast<std::uint8_t>(~buffer[i]);
    tarvek::hexfile::read_image(path.c_str(), back.data(), start, end);

    // The records as they are cut: 16 bytes from start; a last stretch of
    // 1..14 bytes ends before end, one of 15 takes the byte at end too.
    std::uint32_t offset = 0;
    while (offset < length) {
        const std::uint32_t count = length - offset >= 15 ? 16 : length - offset;
        bool only_fill = true;
        for (std::uint32_t i = offset; i < offset + count; ++i) only_fill = only_fill && buffer[i] == fill;
        for (std::uint32_t i = offset; i < offset + count; ++i) {
            const std::uint8_t expected = only_fill ? static_cast<std::uint8_t>(~buffer[i]) : buffer[i];
            if (back[i] != expected)
                fail(only_fill ? "a record of fill was written" : "a byte did not read back");
        }
        offset += count;
    }
    if (offset == length && back[length] != static_cast<std::uint8_t>(~buffer[length]))
        fail("the byte at end was written although no record takes it");
    return 0;
}
