// The strict check of an S-record file: each line its lenient reading
// passed over or took only in part (image/srec_reading.h) is a problem with
// its line number, record checksums and the counts of S5/S6 records among
// them; a file without a termination record (S7, S8, S9) is warned of, as a
// HEX file without an End Of File record is.
#pragma once

#include <string>

#include "image/srec_reading.h"
#include "tools/cli/hex_verify.h"

namespace tarvek::cli {

// The problems of a reading, in line order.
void verify_srec_reading(const image::SrecReading& reading, Verification& verification);

// False when the file cannot be opened or read; error says why.
bool verify_srec_file(const std::string& path, Verification& verification, std::string& error);

}  // namespace tarvek::cli
