#include "tools/cli/image_output.h"

#include "image/hex_saving.h"
#include "tools/cli/start_report.h"

namespace tarvek::cli {

std::uint64_t hex_text_size(const image::Image& image) { return image.defined_count() / 16 * 45; }

bool save_image(const Arguments& arguments, const image::Image& image, OutputFile& output, std::string& error) {
    image::HexSaveOptions options;
    options.end_of_file_record = !arguments.flag("--no-end-record");
    OutputSink sink(output);
    switch (image::save_hex(image, sink, options)) {
        case image::SaveResult::ok: return true;
        case image::SaveResult::out_of_memory: error = "out of memory"; return false;
        case image::SaveResult::cannot_open:
        case image::SaveResult::cannot_write: break;
    }
    error = output.name() + ": cannot be written";
    return false;
}

std::string image_summary(const image::Image& image) {
    const std::uint64_t bytes = image.defined_count();
    const std::size_t segments = image.segment_count();
    std::string text = std::to_string(bytes) + (bytes == 1 ? " byte in " : " bytes in ") + std::to_string(segments) +
                       (segments == 1 ? " segment" : " segments");
    if (image.start().kind != image::StartKind::none) text += ", start address " + start_summary(image.start());
    return text;
}

}  // namespace tarvek::cli
