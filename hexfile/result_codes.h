// Result codes of the HEX readers (HEXFILE_OK ... HEXFILE_NO_DATA, from the
// public header) and their messages.
#pragma once

#include <cstdint>
#include <string>

#include "tarvek.h"

namespace tarvek::hexfile {

using HexResult = std::uint8_t;

// The message of a code other than HEXFILE_OK, at most 32 characters.
constexpr const char* result_message(std::int32_t code) noexcept {
    switch (code) {
        case HEXFILE_OPEN_FAILED: return "Unable to open file for reading.";
        case HEXFILE_NO_DATA: return "No data in selected range.";
        default: return "Internal error.";
    }
}

// hexfile_errors copies a message and its zero into the host's buffer of
// HEXFILE_MESSAGE_SIZE characters.
constexpr bool fits_message_buffer(std::int32_t code) noexcept {
    return std::char_traits<char>::length(result_message(code)) < HEXFILE_MESSAGE_SIZE;
}
static_assert(fits_message_buffer(HEXFILE_INTERNAL_ERROR) && fits_message_buffer(HEXFILE_OPEN_FAILED) &&
              fits_message_buffer(HEXFILE_NO_DATA));

}  // namespace tarvek::hexfile
