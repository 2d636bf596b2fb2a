#include "tools/cli/edit_frame.h"

#include <cstdio>

#include "image/hex_reading.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/image_output.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"

namespace tarvek::cli {

std::string edit_failure_text(image::EditResult result) {
    switch (result) {
        case image::EditResult::ok: return {};
        case image::EditResult::out_of_memory: return "out of memory";
        case image::EditResult::outside_address_space: return "the data would leave the 32-bit address space";
        case image::EditResult::bad_range: break;
    }
    return "a range whose LAST lies below its FIRST";
}

int run_edit_frame(const Context& context, const Arguments& arguments, const ImageEdit& edit) {
    const Command& command = context.command;
    const auto output_name = arguments.option("-o");
    if (!output_name) return usage_error(command, "missing -o OUT");
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    if (*output_name != "-" && same_file(input.path(), *output_name))
        return failure(command, *output_name + ": the same file as the input, which it would replace");

    image::Image edited;
    std::string done;
    const auto run = [&](PhasedProgress& progress) {
        progress.begin(0, input_position(input.path()));
        image::Image source;
        {
            image::HexReading reading;
            if (!read_checked_input(context, arguments, input, reading, error)) return false;
            source = std::move(reading.image);
        }
        if (!edit(source, edited, done, error)) return false;
        source = image::Image();  // its memory, before the text takes more
        OutputFile output(*output_name, true, error);
        if (!error.empty()) return false;
        progress.begin(1, output_growth(output.path(), hex_text_size(edited)));
        return save_image(arguments, edited, output, error) && output.commit(error);
    };
    // A failure is reported once the progress line is gone. Writing takes
    // about as long as reading the same text.
    {
        const double text = static_cast<double>(file_size(input.path()));
        PhasedProgress progress(std::string("tarvek ") + command.name, arguments.flag("--quiet"), {text, text});
        if (run(progress)) progress.finish();
    }
    if (!error.empty()) return failure(command, error);
    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %s; %s\n", output_name->c_str(), done.c_str(), image_summary(edited).c_str());
    return exit_success;
}

}  // namespace tarvek::cli
