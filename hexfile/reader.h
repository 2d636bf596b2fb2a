// Reading a HEX file into a buffer over an inclusive address window.
#pragma once

#include <cstdint>

#include "hexfile/result_codes.h"

namespace tarvek::hexfile {

struct ImageReadResult {
    HexResult code;
    bool addresses_valid;  // lowest and highest are to be handed back
    std::uint32_t lowest;  // lowest address stored, 0xFFFFFFFF when none
    std::uint32_t highest;  // highest address stored, 0 when none
};

// Stores each data byte whose address lies in first..last at
// buffer[address - first] (buffer may be null: a scan). last < first is
// HEXFILE_INTERNAL_ERROR; a file that cannot be opened or read is
// HEXFILE_OPEN_FAILED; no byte in the window is HEXFILE_NO_DATA.
ImageReadResult read_image(const char* file_name, std::uint8_t* buffer, std::uint32_t first,
                           std::uint32_t last) noexcept;

}  // namespace tarvek::hexfile
