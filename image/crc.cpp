#include "image/crc.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarvek::image {

namespace {

struct Parameters {
    const char* name;
    unsigned width;  // in bits: 32, 16 or 8
    std::uint32_t polynomial;  // as the catalogue writes it, not reflected
    std::uint32_t initial;
    std::uint32_t final_xor;
    bool reflected;  // input and output alike, as every algorithm here has them
};

constexpr std::array<Parameters, crc_algorithm_count> parameters{{
    {"crc32", 32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {"crc32c", 32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {"crc16-ccitt-false", 16, 0x1021, 0xFFFF, 0x0000, false},
    {"crc16-xmodem", 16, 0x1021, 0x0000, 0x0000, false},
    {"crc16-modbus", 16, 0x8005, 0xFFFF, 0x0000, true},
    {"sum8", 8, 0, 0, 0, false},
}};

constexpr const Parameters& parameters_of(CrcAlgorithm algorithm) noexcept {
    return parameters[static_cast<std::size_t>(algorithm)];
}

constexpr std::uint32_t reflect(std::uint32_t value, unsigned width) noexcept {
    std::uint32_t reflected = 0;
    for (unsigned bit = 0; bit < width; ++bit)
        if (value & (std::uint32_t{1} << bit)) reflected |= std::uint32_t{1} << (width - 1 - bit);
    return reflected;
}

using Table = std::array<std::uint32_t, 256>;

// A reflected CRC's register holds its lowest bit first: each byte enters
// at the bottom. A plain one's enters at the top of its width.
constexpr Table table_of(const Parameters& crc) noexcept {
    Table table{};
    if (crc.width == 8) return table;
    const std::uint32_t top = std::uint32_t{1} << (crc.width - 1);
    const std::uint32_t mask = crc.width == 32 ? 0xFFFFFFFF : (std::uint32_t{1} << crc.width) - 1;
    const std::uint32_t reflected_polynomial = reflect(crc.polynomial, crc.width);
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t value = crc.reflected ? byte : byte << (crc.width - 8);
        for (int bit = 0; bit < 8; ++bit) {
            if (crc.reflected)
                value = value & 1 ? (value >> 1) ^ reflected_polynomial : value >> 1;
            else
                value = value & top ? ((value << 1) ^ crc.polynomial) & mask : (value << 1) & mask;
        }
        table[byte] = value;
    }
    return table;
}

constexpr std::array<Table, crc_algorithm_count> tables{{
    table_of(parameters[0]), table_of(parameters[1]), table_of(parameters[2]),
    table_of(parameters[3]), table_of(parameters[4]), table_of(parameters[5]),
}};

// The reflected 32-bit CRCs go eight bytes a step (slicing by eight): the
// 16 MiB image's crc32 takes a fraction of the byte-at-a-time loop's time
// (bench/edit_bench.sh).
using SlicedTables = std::array<Table, 8>;

constexpr SlicedTables sliced_tables_of(const Table& base) noexcept {
    SlicedTables sliced{};
    sliced[0] = base;
    for (std::size_t slice = 1; slice < 8; ++slice)
        for (std::size_t byte = 0; byte < 256; ++byte)
            sliced[slice][byte] = (sliced[slice - 1][byte] >> 8) ^ base[sliced[slice - 1][byte] & 0xFF];
    return sliced;
}

constexpr std::array<SlicedTables, 2> sliced_tables{{sliced_tables_of(tables[0]), sliced_tables_of(tables[1])}};

std::uint32_t update_sliced(const SlicedTables& table, std::uint32_t value, const std::uint8_t* bytes,
                            std::size_t count) noexcept {
    while (count >= 8) {
        const std::uint32_t low = value ^ (std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                           std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
        value = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
                table[4][low >> 24] ^ table[3][bytes[4]] ^ table[2][bytes[5]] ^ table[1][bytes[6]] ^
                table[0][bytes[7]];
        bytes += 8;
        count -= 8;
    }
    for (; count > 0; --count, ++bytes) value = (value >> 8) ^ table[0][(value ^ *bytes) & 0xFF];
    return value;
}

}  // namespace

const char* crc_name(CrcAlgorithm algorithm) noexcept { return parameters_of(algorithm).name; }

bool crc_from_name(const char* name, CrcAlgorithm& algorithm) noexcept {
    if (name == nullptr) return false;
    for (std::size_t index = 0; index < crc_algorithm_count; ++index) {
        if (std::strcmp(parameters[index].name, name) != 0) continue;
        algorithm = static_cast<CrcAlgorithm>(index);
        return true;
    }
    return false;
}

unsigned crc_width_bytes(CrcAlgorithm algorithm) noexcept { return parameters_of(algorithm).width / 8; }

Crc::Crc(CrcAlgorithm algorithm) noexcept : algorithm_(algorithm) {
    const Parameters& crc = parameters_of(algorithm);
    register_ = crc.reflected ? reflect(crc.initial, crc.width) : crc.initial;
}

void Crc::update(const std::uint8_t* bytes, std::size_t count) noexcept {
    const Parameters& crc = parameters_of(algorithm_);
    const Table& table = tables[static_cast<std::size_t>(algorithm_)];
    std::uint32_t value = register_;
    if (crc.width == 8) {
        for (std::size_t index = 0; index < count; ++index) value += bytes[index];
        value &= 0xFF;
    } else if (crc.reflected && crc.width == 32) {
        value = update_sliced(sliced_tables[static_cast<std::size_t>(algorithm_)], value, bytes, count);
    } else if (crc.reflected) {
        for (std::size_t index = 0; index < count; ++index) value = (value >> 8) ^ table[(value ^ bytes[index]) & 0xFF];
    } else {
        const unsigned shift = crc.width - 8;
        const std::uint32_t mask = (std::uint32_t{1} << crc.width) - 1;
        for (std::size_t index = 0; index < count; ++index)
            value = ((value << 8) & mask) ^ table[((value >> shift) ^ bytes[index]) & 0xFF];
    }
    register_ = value;
}

void Crc::update_repeated(std::uint8_t byte, std::uint64_t count) noexcept {
    std::uint8_t run[4096];
    std::memset(run, byte, sizeof run);
    while (count > 0) {
        const std::size_t step = count < sizeof run ? static_cast<std::size_t>(count) : sizeof run;
        update(run, step);
        count -= step;
    }
}

std::uint32_t Crc::value() const noexcept {
    const Parameters& crc = parameters_of(algorithm_);
    // A reflected register already holds the reflected output.
    return register_ ^ crc.final_xor;
}

std::uint32_t crc_of_bytes(CrcAlgorithm algorithm, const std::uint8_t* bytes, std::size_t count) noexcept {
    Crc crc(algorithm);
    crc.update(bytes, count);
    return crc.value();
}

std::uint32_t crc_of_range(const Image& image, CrcAlgorithm algorithm, std::uint32_t first, std::uint32_t last,
                           std::uint8_t fill) noexcept {
    Crc crc(algorithm);
    const std::uint64_t end = std::uint64_t{last} + 1;
    std::uint64_t at = first;
    for (std::size_t index = image.first_reaching(first); index < image.segment_count() && at < end; ++index) {
        const Segment& segment = image.segment(index);
        if (segment.first >= end) break;
        const std::uint64_t from = std::max<std::uint64_t>(segment.first, at);
        const std::uint64_t to = std::min(segment.end(), end);
        crc.update_repeated(fill, from - at);
        crc.update(image.bytes(segment) + (from - segment.first), static_cast<std::size_t>(to - from));
        at = to;
    }
    crc.update_repeated(fill, end - at);
    return crc.value();
}

unsigned crc_bytes(CrcAlgorithm algorithm, std::uint32_t value, bool little_endian, std::uint8_t out[4]) noexcept {
    const unsigned width = crc_width_bytes(algorithm);
    for (unsigned index = 0; index < width; ++index) {
        const unsigned shift = 8 * (little_endian ? index : width - 1 - index);
        out[index] = static_cast<std::uint8_t>(value >> shift);
    }
    return width;
}

}  // namespace tarvek::image
