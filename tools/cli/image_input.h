// An input of a command read into the image model (image/hex_reading.h):
// one pass over the file, the failures in the library's own words where it
// has them.
#pragma once

#include <string>

#include "image/hex_reading.h"
#include "tools/cli/files.h"
#include "tools/host_library.h"

namespace tarvek::cli {

// False, with error ("NAME: why"), when the file cannot be read.
bool read_input_image(const HostLibrary& library, const InputFile& input, image::HexReading& reading,
                      std::string& error);

}  // namespace tarvek::cli
