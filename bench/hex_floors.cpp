#include "bench/hex_floors.h"

#include <cstdio>
#include <cstring>

namespace tarvek::bench {

namespace {

constexpr std::uint16_t invalid = 0x100;

// The value of two characters, first one high, indexed by their bytes read
// as a little-endian 16-bit number; invalid where one is no digit.
const std::vector<std::uint16_t>& pair_table() {
    static const std::vector<std::uint16_t> table = [] {
        auto digit = [](int c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        std::vector<std::uint16_t> entries(65536, invalid);
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second)
                if (digit(first) >= 0 && digit(second) >= 0)
                    entries[first | second << 8] = static_cast<std::uint16_t>(digit(first) * 16 + digit(second));
        return entries;
    }();
    return table;
}

std::uint16_t pair(const std::uint16_t* table, const char* at) {
    std::uint16_t index;
    std::memcpy(&index, at, sizeof index);
    return table[index];
}

}  // namespace

bool load_whole_file(const char* path, std::vector<char>& text) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    const bool read = std::fread(text.data(), 1, text.size(), in) == text.size();
    std::fclose(in);
    return size >= 0 && read;
}

bool write_in_one_call(const char* path, const std::vector<char>& text) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    std::setvbuf(out, nullptr, _IONBF, 0);  // one write call, no copy into a buffer
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

bool read_with_pair_table(const char* path, std::uint8_t* image, std::uint32_t first,
                          std::size_t size) {
    // The file is read anew each call, as the library reads it; only the
    // memory for it is kept, so that page faults of a fresh block are not timed.
    static std::vector<char> text;
    if (!load_whole_file(path, text)) return false;
    text.push_back('\0');  // a line end that no record reads past
    const std::uint16_t* table = pair_table().data();
    const char* at = text.data();
    const char* const end = text.data() + text.size() - 1;
    std::uint32_t upper = 0;
    while (at < end) {
        if (*at == '\r' || *at == '\n') {
            ++at;
            continue;
        }
        if (*at != ':' || end - at < 11) return false;
        const std::uint16_t count = pair(table, at + 1);
        const std::uint16_t high = pair(table, at + 3), low = pair(table, at + 5);
        const std::uint16_t type = pair(table, at + 7);
        if ((count | high | low | type) & invalid || end - at < 11 + 2 * count) return false;
        const char* data = at + 9;
        if (type == 0) {
            const std::uint32_t address = upper + (high << 8 | low);
            if (address < first || address - first + count > size) return false;
            std::uint8_t* out = image + (address - first);
            for (unsigned i = 0; i < count; ++i) {
                const std::uint16_t value = pair(table, data + 2 * i);
                if (value & invalid) return false;
                out[i] = static_cast<std::uint8_t>(value);
            }
        } else if (type == 1) {
            return true;
        } else if (type == 4 && count == 2) {
            upper = static_cast<std::uint32_t>(pair(table, data) << 8 | pair(table, data + 2)) << 16;
        }
        at = data + 2 * count + 2;  // past the checksum
    }
    return true;
}

}  // namespace tarvek::bench
