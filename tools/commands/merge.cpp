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
#include "tools/cli/image_output.h"
#include "tools/cli/input_reads.h"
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

// What the report tells of the merged file.
struct MergedFile {
    std::uint64_t bytes = 0;
    std::uint64_t segments = 0;
    image::StartAddress start;
};

// The merged segments into the output's text as they come, counted.
class SavedSegments final : public image::MergedSegmentSink {
public:
    SavedSegments(image::HexSaver& saver, MergedFile& merged) noexcept : saver_(saver), merged_(merged) {}
    bool take(std::uint32_t first, std::uint64_t length, const std::uint8_t* bytes) noexcept override {
        saver_.add(first, length, bytes);
        merged_.bytes += length;
        ++merged_.segments;
        return saver_.ok();
    }

private:
    image::HexSaver& saver_;
    MergedFile& merged_;
};

// The job's phases on the progress line: reading the inputs, then writing
// about as much text as they hold.
struct MergeJob {
    const Context& context;
    const Arguments& arguments;
    std::vector<std::unique_ptr<MergeInput>>& inputs;
    image::OverlapRule overlap;
    std::optional<image::StartAddress> given_start;  // by --start-address or --start-from
    std::size_t start_input;                         // --start-from's, or inputs.size()
    const std::string& output_name;

    // The merge written into the output as it is made (no image of it),
    // and the output put in place; false, with error, when that failed.
    // Nothing takes the output's name unless the whole merge went into it.
    bool run(PhasedProgress& progress, MergedFile& merged, std::string& error) {
        std::vector<const InputFile*> files;
        std::vector<image::HexReading*> readings;
        for (const auto& input : inputs) {
            files.push_back(input->file.get());
            readings.push_back(&input->reading);
        }
        InputReads reads(files);
        progress.begin(0, [&reads] { return reads.share(); });
        if (!reads.read(context, arguments, readings, error)) return false;
        if (given_start)
            merged.start = *given_start;
        else if (start_input < inputs.size())
            merged.start = inputs[start_input]->reading.image.start();
        else if (!agreed_start(inputs, merged.start, error))
            return false;

        std::vector<const image::Image*> images;
        std::uint64_t defined = 0;  // in all inputs: as much as the merge holds, or more
        std::uint64_t segments = 0;
        for (const auto& input : inputs) {
            images.push_back(&input->reading.image);
            defined += input->reading.image.defined_count();
            segments += input->reading.image.segment_count();
        }
        if (defined == 0) {
            error = "no input holds data";
            return false;
        }
        // An existing OUT is replaced whole, --force or not.
        OutputFile output(output_name, true, error);
        if (!error.empty()) return false;
        // A record of 16 bytes takes 44 or 45 characters with its line end.
        progress.begin(1, output_growth(output.path(), defined / 16 * 45));
        image::HexSaveOptions options;
        options.end_of_file_record = !arguments.flag("--no-end-record");
        OutputSink sink(output);
        image::HexSaver saver(sink, options, defined, segments);
        SavedSegments saved(saver, merged);
        image::MergeConflict conflict;
        switch (image::merge_segments(images.data(), images.size(), overlap, saved, conflict)) {
            case image::MergeResult::ok: break;
            case image::MergeResult::conflict: error = conflict_text(conflict, inputs); return false;
            case image::MergeResult::out_of_memory: error = "out of memory"; return false;
            case image::MergeResult::stopped: break;  // the saver failed: it tells how below
        }
        switch (saver.finish(merged.start)) {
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
    double input_text = 0;
    for (const std::string& name : arguments.positionals) {
        auto input = std::make_unique<MergeInput>();
        input->file = std::make_unique<InputFile>(name, error);
        if (!error.empty()) return failure(command, error);
        if (*output_name != "-" && same_file(input->file->path(), *output_name))
            return failure(command, *output_name + ": the same file as an input, which it would replace");
        input_text += static_cast<double>(file_size(input->file->path()));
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
    MergeJob job{context, arguments, inputs, overlap, given_start, start_input, *output_name};
    MergedFile merged;
    // A failure is reported once the progress line is gone.
    {
        // Reading the inputs, then writing about as much text as they hold.
        PhasedProgress progress("tarvek merge", arguments.flag("--quiet"), {input_text, input_text});
        if (job.run(progress, merged, error)) progress.finish();
    }
    if (!error.empty()) return failure(command, error);

    const image::StartAddress& start = merged.start;
    const std::size_t files = inputs.size();
    const std::uint64_t bytes = merged.bytes;
    const std::uint64_t segments = merged.segments;
    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %lu file%s merged, %llu bytes in %lu segment%s", output_name->c_str(),
                 static_cast<unsigned long>(files), files == 1 ? "" : "s", static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long>(segments), segments == 1 ? "" : "s");
    if (start.kind != image::StartKind::none) std::fprintf(report, ", start address %s", start_summary(start).c_str());
    std::fprintf(report, "\n");
    return exit_success;
}

}  // namespace tarvek::cli
