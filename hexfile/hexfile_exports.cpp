// Exports: readhexfiletobuffer, hexfile_errors, writehexfilefrombuffer,
// writehexfilestartaddress.
#include <cstring>

#include "tarvek.h"

#include "hexfile/reader.h"
#include "hexfile/result_codes.h"
#include "hexfile/writer.h"

namespace hexfile = tarvek::hexfile;

extern "C" {

// The range found is passed on whenever addresses_valid is set, whatever the code says, so it can
// accompany an error. Otherwise both outputs stay untouched, and either pointer may be null.
uint8_t TARVEK_CALL readhexfiletobuffer(const char* file_name, uint8_t* buffer, uint32_t first,
                                        uint32_t last, uint32_t* lowest,
                                        uint32_t* highest) noexcept {
    const hexfile::ImageReadResult result = hexfile::read_image(file_name, buffer, first, last);
    if (result.addresses_valid) {
        if (lowest != nullptr) *lowest = result.lowest;
        if (highest != nullptr) *highest = result.highest;
    }
    return result.code;
}

// No length is passed, so the caller's buffer must hold the longest message and its terminator.
// HEXFILE_OK leaves the text as it was.
void TARVEK_CALL hexfile_errors(int32_t code, char* text) noexcept {
    if (code == HEXFILE_OK || text == nullptr) return;
    const char* message = hexfile::result_message(code);
    std::memcpy(text, message, std::strlen(message) + 1);
}

// The bool turns into 0 for success and 1 for failure, so the result does not tell what failed.
uint8_t TARVEK_CALL writehexfilefrombuffer(const char* file_name, const uint8_t* buffer,
                                           uint32_t start, uint32_t end, uint8_t fill) noexcept {
    return hexfile::append_image(file_name, buffer, start, end, fill) ? 0 : 1;
}

uint8_t TARVEK_CALL writehexfilestartaddress(const char* file_name, uint32_t address) noexcept {
    return hexfile::append_start_address(file_name, address) ? 0 : 1;
}

}  // extern "C"
