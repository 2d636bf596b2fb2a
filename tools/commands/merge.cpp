// tarvek merge FILE... -o OUT [--overlap error|first|last] [--start-address A] [--start-from FILE]
//              [--no-end-record] [--end-record] [--force] [--strict] [--quiet]
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "image/hex_reading.h"
#include "image/hex_saving.h"
#include "image/image_merge.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/cli/start_report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

struct MergeInput {
    std::unique_ptr<InputFile> file;
    image::HexReading reading;
};

std::string byte_text(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string conflict_text(const image::MergeConflict& conflict,
                          const std::vector<std::unique_ptr<MergeInput>>& inputs) {
    const std::uint64_t count = conflict.addresses;
    return inputs[conflict.earlier]->file->name() + " and " + inputs[conflict.later]->file->name() +
           " hold different values at " + hex32(conflict.first) + ".." + hex32(conflict.last) + " (" +
           byte_text(conflict.earlier_value) + " and " + byte_text(conflict.later_value) + " at " +
           hex32(conflict.first) + "); " + std::to_string(count) + " address" + (count == 1 ? "" : "es") +
           " in all (--overlap first or last takes one input's values)";
}

// The input that --start-from names: by its name on the command line, else
// as the same file under another spelling.
std::size_t named_input(const std::vector<std::unique_ptr<MergeInput>>& inputs, const std::string& name) {
    for (std::size_t index = 0; index < inputs.size(); ++index)
        if (inputs[index]->file->name() == name) return index;
    for (std::size_t index = 0; index < inputs.size(); ++index)
        if (name != "-" && inputs[index]->file->name() != "-" && same_file(inputs[index]->file->name(), name))
            return index;
    return inputs.size();
}

// Inputs without a start record do not count; those with one agree, by
// type and value. False, with error, when they do not.
bool agreed_start(const std::vector<std::unique_ptr<MergeInput>>& inputs, image::StartAddress& start,
                  std::string& error) {
    std::size_t first_with_start = inputs.size();
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const image::StartAddress& own = inputs[index]->reading.image.start();
        if (own.kind == image::StartKind::none) continue;
        if (first_with_start == inputs.size()) {
            first_with_start = index;
            start = own;
        } else if (own != start) {
            error = "the start addresses differ: " + start_summary(start) + " in " +
                    inputs[first_with_start]->file->name() + ", " + start_summary(own) + " in " +
                    inputs[index]->file->name() + " (--start-address A or --start-from FILE picks one)";
            return false;
        }
    }
    return true;
}

// The job's phases on the progress line: reading each input, then writing
// about as much text as they hold.
struct MergeJob {
    const Context& context;
    const Arguments& arguments;
    std::vector<std::unique_ptr<MergeInput>>& inputs;
    image::OverlapRule overlap;
    std::optional<image::StartAddress> given_start;  // by --start-address or --start-from
    std::size_t start_input;                         // --start-from's, or inputs.size()
    const std::string& output_name;

    // The merged image in the output, put in place; false, with error, when
    // that failed.
    bool run(PhasedProgress& progress, image::Image& merged, std::string& error) {
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            MergeInput& input = *inputs[index];
            progress.begin(index, input_position(input.file->path()));
            if (!read_checked_input(context, arguments, *input.file, input.reading, error)) return false;
        }
        image::StartAddress start;
        if (given_start)
            start = *given_start;
        else if (start_input < inputs.size())
            start = inputs[start_input]->reading.image.start();
        else if (!agreed_start(inputs, start, error))
            return false;

        std::vector<const image::Image*> images;
        for (const auto& input : inputs) images.push_back(&input->reading.image);
        image::MergeConflict conflict;
        switch (image::merge_images(images.data(), images.size(), overlap, merged, conflict)) {
            case image::MergeResult::ok: break;
            case image::MergeResult::conflict: error = conflict_text(conflict, inputs); return false;
            case image::MergeResult::out_of_memory: error = "out of memory"; return false;
        }
        if (merged.empty()) {
            error = "no input holds data";
            return false;
        }
        merged.set_start(start);
        images.clear();
        for (auto& input : inputs) input->reading = image::HexReading();  // their memory, before the text takes more

        // An existing OUT is replaced whole, --force or not.
        OutputFile output(output_name, true, error);
        if (!error.empty()) return false;
        // A record of 16 bytes takes 44 or 45 characters with its line end.
        progress.begin(inputs.size(), output_growth(output.path(), merged.defined_count() / 16 * 45));
        image::HexSaveOptions options;
        options.end_of_file_record = !arguments.flag("--no-end-record");
        switch (image::save_hex_file(merged, output.path().c_str(), options)) {
            case image::SaveResult::ok: break;
            case image::SaveResult::out_of_memory: error = "out of memory"; return false;
            case image::SaveResult::cannot_open:
            case image::SaveResult::cannot_write: error = output_name + ": cannot be written"; return false;
        }
        return output.commit(error);
    }
};

}  // namespace

int run_merge(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    const auto output_name = arguments.option("-o");
    if (!output_name) return usage_error(command, "missing -o OUT");
    const std::string overlap_text = arguments.option("--overlap").value_or("error");
    image::OverlapRule overlap = image::OverlapRule::error;
    if (overlap_text == "first")
        overlap = image::OverlapRule::first;
    else if (overlap_text == "last")
        overlap = image::OverlapRule::last;
    else if (overlap_text != "error")
        return usage_error(command, "--overlap is error, first or last, not '" + overlap_text + "'");
    const auto start_address_text = arguments.option("--start-address");
    const NumberArgument given_start_value = number("--start-address", start_address_text.value_or("0"));
    if (!given_start_value.value) return usage_error(command, given_start_value.error);
    const auto start_from = arguments.option("--start-from");
    if (start_address_text && start_from) return usage_error(command, "--start-address or --start-from, not both");
    if (arguments.flag("--end-record") && arguments.flag("--no-end-record"))
        return usage_error(command, "--end-record or --no-end-record, not both");
    std::size_t standard_inputs = 0;
    for (const std::string& name : arguments.positionals) standard_inputs += name == "-" ? 1 : 0;
    if (standard_inputs > 1) return usage_error(command, "standard input can be only one of the files");

    std::string error;
    std::vector<std::unique_ptr<MergeInput>> inputs;
    std::vector<double> weights;
    for (const std::string& name : arguments.positionals) {
        auto input = std::make_unique<MergeInput>();
        input->file = std::make_unique<InputFile>(name, error);
        if (!error.empty()) return failure(command, error);
        if (*output_name != "-" && same_file(input->file->path(), *output_name))
            return failure(command, *output_name + ": the same file as an input, which it would replace");
        weights.push_back(static_cast<double>(file_size(input->file->path())));
        inputs.push_back(std::move(input));
    }
    std::size_t start_input = inputs.size();
    if (start_from) {
        start_input = named_input(inputs, *start_from);
        if (start_input == inputs.size())
            return usage_error(command, "--start-from " + *start_from + " is none of the FILEs");
    }

    std::optional<image::StartAddress> given_start;
    if (start_address_text) given_start = image::StartAddress::linear(*given_start_value.value);
    double input_text = 0;
    for (const double weight : weights) input_text += weight;
    weights.push_back(input_text);
    MergeJob job{context, arguments, inputs, overlap, given_start, start_input, *output_name};
    image::Image merged;
    // A failure is reported once the progress line is gone.
    {
        PhasedProgress progress("tarvek merge", arguments.flag("--quiet"), weights);
        if (job.run(progress, merged, error)) progress.finish();
    }
    if (!error.empty()) return failure(command, error);

    const image::StartAddress& start = merged.start();
    const std::size_t files = inputs.size();
    const std::uint64_t bytes = merged.defined_count();
    const std::size_t segments = merged.segment_count();
    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %lu file%s merged, %llu bytes in %lu segment%s", output_name->c_str(),
                 static_cast<unsigned long>(files), files == 1 ? "" : "s", static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long>(segments), segments == 1 ? "" : "s");
    if (start.kind != image::StartKind::none) std::fprintf(report, ", start address %s", start_summary(start).c_str());
    std::fprintf(report, "\n");
    return exit_success;
}

}  // namespace tarvek::cli
