// An image written as an Intel HEX file through the model's writer into an
// output of a command (files.h: beside its name until complete), with an
// End Of File record unless the command has --no-end-record.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"
#include "tools/cli/command.h"
#include "tools/cli/files.h"

namespace tarvek::cli {

// The text the image's records take, for the progress line: a record of 16
// bytes takes 44 or 45 characters with its line end.
std::uint64_t hex_text_size(const image::Image& image);

// Writes image into output.path(); false, with error, when that failed. The
// caller commits the output.
bool save_image(const Arguments& arguments, const image::Image& image, const OutputFile& output, std::string& error);

// "N bytes in M segments" and ", start address S" where it has one.
std::string image_summary(const image::Image& image);

}  // namespace tarvek::cli
