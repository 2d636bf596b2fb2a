// The checksums' sums by lane: the complement (0xFF - value) of each byte
// added to one of four sums by its offset modulo 4, so that one set of
// lanes gives both the byte sum and the word sum (see checksum.cpp).
#pragma once

#include <cstdint>

namespace tarvek::hexfile {

// Reads pairs as decode_pairs does and adds the complement (0xFF - value)
// of pair n to lanes[(first_lane + n) % 4]; returns how many were valid.
// With `kept`, the complements are stored at kept[0, returned) too.
// `sse2` picks the SSE2 path (see fast_paths.h).
std::uint32_t add_complements_to_lanes(const unsigned char* text, std::uint32_t count,
                                       std::uint32_t lanes[4], std::uint32_t first_lane, bool sse2,
                                       std::uint8_t* kept = nullptr) noexcept;

// Adds bytes[k] to lanes[k % 4] for k below count, a multiple of 16: the
// sums of an image's parts.
void add_bytes_to_lanes(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t lanes[4],
                        bool sse2) noexcept;

// The scalar and SSE2 paths themselves, for tests that compare them.
std::uint32_t add_complements_to_lanes_scalar(const unsigned char* text, std::uint32_t count,
                                              std::uint32_t lanes[4], std::uint32_t first_lane,
                                              std::uint8_t* kept = nullptr) noexcept;
std::uint32_t add_complements_to_lanes_sse2(const unsigned char* text, std::uint32_t count,
                                            std::uint32_t lanes[4], std::uint32_t first_lane,
                                            std::uint8_t* kept = nullptr) noexcept;

}  // namespace tarvek::hexfile
