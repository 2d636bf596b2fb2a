// Checks of a run of bytes: the CRCs that firmware images carry and a sum of
// bytes, each by its catalogue parameters (width, polynomial, initial
// value, reflection, final XOR), table-driven, one table per algorithm
// built at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace tarvek::image {

enum class CrcAlgorithm : std::uint8_t {
    crc32,              // zlib's and Ethernet's: reflected 0x04C11DB7, FFFFFFFF in and out
    crc32c,             // Castagnoli: reflected 0x1EDC6F41, FFFFFFFF in and out
    crc16_ccitt_false,  // 0x1021, FFFF in, nothing out, not reflected
    crc16_xmodem,       // 0x1021, 0 in, nothing out, not reflected
    crc16_modbus,       // reflected 0x8005, FFFF in, nothing out
    sum8,               // the bytes' sum, modulo 256
};

inline constexpr std::size_t crc_algorithm_count = 6;

// The name the command line and Python use ("crc32", "crc16-ccitt-false", ...).
const char* crc_name(CrcAlgorithm algorithm) noexcept;
// The algorithm of name; false when there is none of that name.
bool crc_from_name(const char* name, CrcAlgorithm& algorithm) noexcept;
// How many bytes its value takes: 4, 2 or 1.
unsigned crc_width_bytes(CrcAlgorithm algorithm) noexcept;

// A check computed piece by piece: update with the bytes in order, then
// value().
class Crc {
public:
    explicit Crc(CrcAlgorithm algorithm) noexcept;
    void update(const std::uint8_t* bytes, std::size_t count) noexcept;
    // count copies of byte, as the fill of a gap.
    void update_repeated(std::uint8_t byte, std::uint64_t count) noexcept;
    std::uint32_t value() const noexcept;

private:
    CrcAlgorithm algorithm_;
    std::uint32_t register_;
};

std::uint32_t crc_of_bytes(CrcAlgorithm algorithm, const std::uint8_t* bytes, std::size_t count) noexcept;

// The check of image's addresses first .. last in order, fill
// standing in for every address the image does not define.
std::uint32_t crc_of_range(const Image& image, CrcAlgorithm algorithm, std::uint32_t first, std::uint32_t last,
                           std::uint8_t fill) noexcept;

// value as crc_width_bytes(algorithm) bytes, least significant first when
// little_endian, into out; how many bytes it wrote.
unsigned crc_bytes(CrcAlgorithm algorithm, std::uint32_t value, bool little_endian, std::uint8_t out[4]) noexcept;

}  // namespace tarvek::image
