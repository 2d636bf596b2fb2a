// An image written as an Intel HEX file through the model's writer into an
// output of a command (files.h: beside its name until complete), with an
// End Of File record unless the command has --no-end-record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/hex_saving.h"
#include "image/image.h"
#include "tools/cli/command.h"
#include "tools/cli/files.h"

namespace tarvek::cli {

// The text the image's records take, for the progress line: a record of 16
// bytes takes 44 or 45 characters with its line end.
std::uint64_t hex_text_size(const image::Image& image);

// Text of the model's writers into an output, through its own handle.
class OutputSink final : public image::TextSink {
public:
    explicit OutputSink(OutputFile& output) noexcept : output_(output) {}
    bool write(const char* text, std::size_t length) noexcept override { return output_.write(text, length); }

private:
    OutputFile& output_;
};

// Writes image into the output; false, with error, when that failed. The
// caller commits the output.
bool save_image(const Arguments& arguments, const image::Image& image, OutputFile& output, std::string& error);

// "N bytes in M segments" and ", start address S" where it has one.
std::string image_summary(const image::Image& image);

}  // namespace tarvek::cli
