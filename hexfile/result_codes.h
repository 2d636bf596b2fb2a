// Result codes of the HEX readers (HEXFILE_OK ... HEXFILE_NO_DATA, from the
// public header) and their messages.
#pragma once

#include <cstdint>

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

}  // namespace tarvek::hexfile
