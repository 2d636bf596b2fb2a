// Exports: shiftleft, shiftright, reverse, reverse_bytes, reverse8, reverse16,
// reverse32, reverse16_bytes, reverse32_bytes, IsBetween, IsInRange.
#include "tarvek.h"

#include "bits/bit_string.h"
#include "bits/ranges.h"
#include "bits/words.h"

namespace bits = tarvek::bits;

extern "C" {

// Moves bits to higher bit numbers, which is rightwards when the bytes are written out: 8 bits of
// AB CD by 4 give 0A B0. The buffer must hold the span of bit_count + distance bits.
uint8_t* TARVEK_CALL shiftleft(uint32_t bit_count, uint32_t distance, uint8_t* buffer) noexcept {
    bits::shift_towards_end(bit_count, distance, buffer);
    return buffer;
}

// Bits are read from distance on, so 8 bits of AB CD by 4 give BC 00; the second byte is cleared,
// not kept.
uint8_t* TARVEK_CALL shiftright(uint32_t bit_count, uint32_t distance, uint8_t* buffer) noexcept {
    bits::shift_towards_start(bit_count, distance, buffer);
    return buffer;
}

// Twelve bits of AB C0 become 3D 50, the spare low bits of the last byte ending as 0.
uint8_t* TARVEK_CALL reverse(uint32_t bit_count, uint8_t* buffer) noexcept {
    bits::reverse_bit_string(bit_count, buffer);
    return buffer;
}

void TARVEK_CALL reverse_bytes(uint32_t byte_count, uint8_t* buffer) noexcept {
    bits::reverse_byte_string(byte_count, buffer);
}

uint8_t TARVEK_CALL reverse8(uint8_t value) noexcept { return bits::reverse8(value); }
uint16_t TARVEK_CALL reverse16(uint16_t value) noexcept { return bits::reverse16(value); }
uint32_t TARVEK_CALL reverse32(uint32_t value) noexcept { return bits::reverse32(value); }
// Bytes trade places but keep their bit order: 0x1234 gives 0x3412, where reverse16 gives 0x2C48.
uint16_t TARVEK_CALL reverse16_bytes(uint16_t value) noexcept { return bits::swap_bytes16(value); }
uint32_t TARVEK_CALL reverse32_bytes(uint32_t value) noexcept { return bits::swap_bytes32(value); }

uint8_t TARVEK_CALL IsBetween(uint32_t value, uint32_t low, uint32_t high) noexcept {
    return bits::is_between(value, low, high) ? 1 : 0;
}

// Start 10 and count 5 accept 10 to 14; a count of 0 accepts nothing.
uint8_t TARVEK_CALL IsInRange(uint32_t value, uint32_t start, uint32_t count) noexcept {
    return bits::is_in_range(value, start, count) ? 1 : 0;
}

}  // extern "C"
