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

// Reads pairs as decode_pairs does and adds the complement (0xFF - value)
// of pair n to lanes[(first_lane + n) % 4]; returns how many were valid.
// With `kept`, the complements are stored at kept[0, returned) too. The
// checksums sum complements by lane: see checksum.cpp.
std::uint32_t add_complements_to_lanes(const unsigned char* text, std::uint32_t count,
                                       std::uint32_t lanes[4], std::uint32_t first_lane, bool sse2,
                                       std::uint8_t* kept = nullptr) noexcept;

// Adds bytes[k] to lanes[k % 4] for k below count, a multiple of 16: the
// checksums' sums of an image's chunks.
void add_bytes_to_lanes(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t lanes[4],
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
std::uint32_t add_complements_to_lanes_scalar(const unsigned char* text, std::uint32_t count,
                                              std::uint32_t lanes[4], std::uint32_t first_lane,
                                              std::uint8_t* kept = nullptr) noexcept;
std::uint32_t add_complements_to_lanes_sse2(const unsigned char* text, std::uint32_t count,
                                            std::uint32_t lanes[4], std::uint32_t first_lane,
                                            std::uint8_t* kept = nullptr) noexcept;

}  // namespace tarvek::hexfile
