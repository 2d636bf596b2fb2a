// The frame of the commands that read one HEX file, make a new image of it
// and write that (fill, crop, exclude, offset, patch): the input read once
// through the model (its passed-over lines reported, refused under
// --strict), the output written beside its name and renamed when complete,
// the progress line over both, and one report line.
#pragma once

#include <functional>
#include <string>

#include "image/image.h"
#include "image/image_edit.h"
#include "tools/cli/command.h"

namespace tarvek::cli {

// Makes output from input; false, with error, when it cannot. What it did,
// for the report line, goes to done ("12 addresses filled with 0xFF").
using ImageEdit = std::function<bool(const image::Image& input, image::Image& output, std::string& done,
                                     std::string& error)>;

// FILE is the first positional, OUT the -o option. The report line, on
// standard output (standard error when OUT is -): "OUT: DONE; N bytes in M
// segments, start address S".
int run_edit_frame(const Context& context, const Arguments& arguments, const ImageEdit& edit);

// The words for an edit that failed.
std::string edit_failure_text(image::EditResult result);

}  // namespace tarvek::cli
