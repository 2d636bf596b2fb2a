// An input of a command read into the image model (image/hex_reading.h):
// one pass over the file, the failures in the library's own words where it
// has them.
//
// The library's reader is lenient: it passes over lines it cannot read and
// takes damaged records as they are. A command does the same, but never in
// silence: read_checked_input says on standard error what was passed over
// (one line: how many lines, the first of them and why), and under --strict
// that is an error instead, so that a script can refuse such a file.
#pragma once

#include <string>

#include "image/file_format.h"
#include "image/hex_reading.h"
#include "image/image.h"
#include "tools/cli/command.h"
#include "tools/cli/files.h"
#include "tools/host_library.h"

namespace tarvek::cli {

// Reads the input; false, with error ("NAME: why"), when the file cannot be
// read. Then what it passed over: with the command's --strict flag an error
// (false, error set), else one warning line on standard error.
// A file that holds lines but no record at all is an error: "NAME: no Intel
// HEX record found".
bool read_checked_input(const Context& context, const Arguments& arguments, const InputFile& input,
                        image::HexReading& reading, std::string& error);

// The checks of read_checked_input on a reading made already, whose read
// answered `result`.
bool check_reading(const Context& context, const Arguments& arguments, const InputFile& input,
                   image::ReadResult result, const image::HexReading& reading, std::string& error);

// An input in the model whatever text it holds, Intel HEX or S-records.
struct InputImage {
    image::Image image;
    image::FileFormat format = image::FileFormat::intel_hex;
    bool has_header = false;  // an S-record header (S0) was read
    std::string header;       // its bytes
};

// Reads the input as its content says (image/file_format.h): S-records
// with what the reading passed over checked as read_checked_input checks
// it ("NAME: no S-record found" for lines without any record); anything
// else exactly as read_checked_input reads it.
bool read_checked_image(const Context& context, const Arguments& arguments, const InputFile& input,
                        InputImage& result, std::string& error);

}  // namespace tarvek::cli
