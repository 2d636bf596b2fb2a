// The data pairs of a record read in order, as the image reader stores them:
// every pair up to the first one with a character that is not a digit.
#pragma once

#include <cstdint>

namespace tarvek::hexfile {

// Decodes up to `count` pairs of text[0, 2 * count) and returns how many
// lead before the first invalid one. Their values go to out[0, returned)
// when out is not null; nothing else of out is written. `sse2` picks the
// SSE2 path (see fast_paths.h).
std::uint32_t decode_pairs(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                           bool sse2) noexcept;

// Reads pairs as decode_pairs does and adds each valid value to
// sums[n % 4], n its place from text; returns how many were valid.
std::uint32_t sum_pairs_by_place(const unsigned char* text, std::uint32_t count,
                                 std::uint32_t sums[4], bool sse2) noexcept;

// The scalar and SSE2 paths themselves, for tests that compare them.
std::uint32_t decode_pairs_scalar(const unsigned char* text, std::uint32_t count,
                                  std::uint8_t* out) noexcept;
std::uint32_t decode_pairs_sse2(const unsigned char* text, std::uint32_t count,
                                std::uint8_t* out) noexcept;
std::uint32_t sum_pairs_by_place_scalar(const unsigned char* text, std::uint32_t count,
                                        std::uint32_t sums[4]) noexcept;
std::uint32_t sum_pairs_by_place_sse2(const unsigned char* text, std::uint32_t count,
                                      std::uint32_t sums[4]) noexcept;

}  // namespace tarvek::hexfile
