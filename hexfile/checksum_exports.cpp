// Exports: readhexfilestartaddress, readhexfilechecksum, readhexfilechecksum32.
#include "tarvek.h"

#include "hexfile/checksum.h"
#include "hexfile/start_address.h"

namespace hexfile = tarvek::hexfile;

extern "C" {

// The address is written only when the code is HEXFILE_OK, so on failure the caller's variable
// keeps its old value. A null result pointer is answered before the file is touched.
uint8_t TARVEK_CALL readhexfilestartaddress(const char* file_name, uint32_t* result) noexcept {
    if (result == nullptr) return HEXFILE_INTERNAL_ERROR;
    const hexfile::StartAddressResult found = hexfile::read_start_address(file_name);
    if (found.code == HEXFILE_OK) *result = found.address;
    return found.code;
}

// Both sums are computed on each call and one is dropped, so asking for both exports scans the
// file twice.
uint32_t TARVEK_CALL readhexfilechecksum(const char* file_name, uint32_t first,
                                         uint32_t last) noexcept {
    return hexfile::range_sums(file_name, first, last).byte_sum;
}

// Bytes 01 02 03 04 at a piece's start add 0x01020304 here but 0x0A to the byte sum.
uint32_t TARVEK_CALL readhexfilechecksum32(const char* file_name, uint32_t first,
                                           uint32_t last) noexcept {
    return hexfile::range_sums(file_name, first, last).word_sum;
}

}  // extern "C"
