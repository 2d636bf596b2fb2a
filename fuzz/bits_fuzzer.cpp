// The bit and byte operations against a bit-by-bit reference, on a heap
// block of exactly the bytes each may touch (AddressSanitizer reports any
// access past them), and the word reversals and swaps against loops over
// their bits and bytes.
//
// Input: operation (1 byte), bit count and distance (4 bytes each, least
// significant first), a word (4 bytes), then the buffer's bytes (zeros where
// the input ends). Regions of more than 16 KiB are cut down.
#include <cstdint>
#include <memory>

#include "bits/bit_string.h"
#include "bits/words.h"
#include "fuzz/fuzz_input.h"

namespace {

using tarvek::bits::byte_span;
using tarvek::fuzz::fail;

constexpr std::uint32_t largest_region = 16 * 1024;

bool bit_of(const std::uint8_t* bytes, std::uint64_t k) { return (bytes[k / 8] >> (7 - k % 8)) & 1; }

void check_words(std::uint32_t value) {
    std::uint32_t reversed = 0;
    for (int k = 0; k < 32; ++k) reversed |= ((value >> k) & 1u) << (31 - k);
    std::uint32_t swapped = 0;
    for (int k = 0; k < 4; ++k) swapped |= ((value >> (8 * k)) & 0xFFu) << (8 * (3 - k));
    if (tarvek::bits::reverse32(value) != reversed) fail("reverse32");
    if (tarvek::bits::reverse16(static_cast<std::uint16_t>(value)) != reversed >> 16) fail("reverse16");
    if (tarvek::bits::reverse8(static_cast<std::uint8_t>(value)) != reversed >> 24) fail("reverse8");
    if (tarvek::bits::swap_bytes32(value) != swapped) fail("swap_bytes32");
    if (tarvek::bits::swap_bytes16(static_cast<std::uint16_t>(value)) != swapped >> 16) fail("swap_bytes16");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::InputCursor input(data, size);
    const std::uint8_t operation = input.byte() % 4;
    std::uint32_t n = input.u32();
    std::uint32_t s = input.u32();
    check_words(input.u32());

    // Bytes rewritten: the span of n + s (modulo 2^32) bits, of n bits for
    // the reversal, of n bytes for the byte reversal.
    const auto region = [&] {
        switch (operation) {
            case 0:
            case 1: return byte_span(n + s);
            case 2: return byte_span(n);
            default: return n;
        }
    };
    if (region() > largest_region) {
        n %= 8 * largest_region / 2;
        s %= 8 * largest_region / 2;
    }
    if (operation == 3) n %= largest_region;
    const std::uint32_t length = region();

    std::unique_ptr<std::uint8_t[]> before(new std::uint8_t[length + 1]);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[length == 0 ? 1 : length]);
    for (std::uint32_t i = 0; i < length; ++i) before[i] = input.byte();
    std::copy(before.get(), before.get() + length, block.get());

    const std::uint64_t bits = std::uint64_t{length} * 8;
    switch (operation) {
        case 0:
            tarvek::bits::shift_towards_end(n, s, block.get());
            for (std::uint64_t j = 0; j < bits; ++j) {
                const bool expected = j >= s && j - s < n && bit_of(before.get(), j - s);
                if (bit_of(block.get(), j) != expected) fail("shift towards the end");
            }
            break;
        case 1:
            tarvek::bits::shift_towards_start(n, s, block.get());
            for (std::uint64_t j = 0; j < bits; ++j) {
                const bool expected = j < n && j + s < bits && bit_of(before.get(), j + s);
                if (bit_of(block.get(), j) != expected) fail("shift towards the start");
            }
            break;
        case 2:
            tarvek::bits::reverse_bit_string(n, block.get());
            for (std::uint64_t j = 0; j < bits; ++j) {
                const bool expected = j < n && bit_of(before.get(), n - 1 - j);
                if (bit_of(block.get(), j) != expected) fail("bit reversal");
            }
            break;
        default:
            tarvek::bits::reverse_byte_string(n, block.get());
            for (std::uint32_t i = 0; i < n; ++i)
                if (block[i] != before[n - 1 - i]) fail("byte reversal");
            break;
    }
    return 0;
}
