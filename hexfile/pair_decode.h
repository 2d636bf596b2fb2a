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

// Decodes as decode_pairs does (out not null) and adds the values stored to
// sum: a reader that checks every record's checksum has them summed on
// the way. `sse2` picks the SSE2 path (see fast_paths.h).
std::uint32_t decode_pairs_summed(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                  std::uint32_t& sum, bool sse2) noexcept;

// Decodes as decode_pairs does, but writes the complement (0xFF - value) of
// each value, as the checksums' images hold bytes; out must not be null.
std::uint32_t decode_pair_complements(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                      bool sse2) noexcept;

// The scalar and SSE2 paths themselves, for tests that compare them.
std::uint32_t decode_pairs_scalar(const unsigned char* text, std::uint32_t count,
                                  std::uint8_t* out) noexcept;
std::uint32_t decode_pairs_sse2(const unsigned char* text, std::uint32_t count,
                                std::uint8_t* out) noexcept;
std::uint32_t decode_pair_complements_scalar(const unsigned char* text, std::uint32_t count,
                                             std::uint8_t* out) noexcept;
std::uint32_t decode_pairs_summed_scalar(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                         std::uint32_t& sum) noexcept;
std::uint32_t decode_pairs_summed_sse2(const unsigned char* text, std::uint32_t count, std::uint8_t* out,
                                       std::uint32_t& sum) noexcept;
std::uint32_t decode_pair_complements_sse2(const unsigned char* text, std::uint32_t count,
                                           std::uint8_t* out) noexcept;

}  // namespace tarvek::hexfile
