// tarvek write IMAGE.bin START -o FILE.hex [--append] [--fill N] [--start-address A]
//              [--start-from FILE.hex] [--no-end-record] [--end-record] [--strict] [--quiet]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/hex_reading.h"
#include "image/hex_saving.h"
#include "image/image_builder.h"
#include "image/writer_calls.h"
#include "tools/cli/end_record.h"
#include "tools/cli/exact_writes.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/image_output.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/cli/start_report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

constexpr std::uint64_t record_size = 16;

// The bytes placed at start, but for the records made only of fill: each
// block of 16 addresses from a multiple of 16 (cut by the image's ends) is
// one record of the saved file.
bool build_without_fill(const std::vector<std::uint8_t>& bytes, std::uint32_t start, std::uint8_t fill,
                        image::ImageBuilder& builder) {
    std::uint64_t run_begin = 0;  // offset of the run of kept blocks
    std::uint64_t offset = 0;
    const std::uint64_t count = bytes.size();
    const auto keep_run = [&](std::uint64_t end) {
        return end == run_begin ||
               builder.write(static_cast<std::uint32_t>(start + run_begin), bytes.data() + run_begin, end - run_begin);
    };
    while (offset < count) {
        const std::uint64_t address = start + offset;
        const std::uint64_t block_end = std::min(count, offset + (record_size - address % record_size));
        bool only_fill = true;
        for (std::uint64_t index = offset; index < block_end && only_fill; ++index) only_fill = bytes[index] == fill;
        if (only_fill) {
            if (!keep_run(offset)) return false;
            run_begin = block_end;
        }
        offset = block_end;
    }
    return keep_run(count);
}

// The bytes of one call of the library's writer that it does not leave out
// as fill: it cuts records of 16 from the call's start, a last stretch of 15
// taking the byte at end too.
std::uint64_t kept_bytes(const image::WriterCall& call, const std::uint8_t* bytes, std::uint8_t fill) {
    const std::uint32_t distance = call.end - call.start;
    const std::uint64_t length = distance % record_size == record_size - 1 ? std::uint64_t{distance} + 1 : distance;
    std::uint64_t kept = 0;
    for (std::uint64_t offset = 0; offset < length; offset += record_size) {
        const std::uint64_t record = std::min(record_size, length - offset);
        const std::uint8_t* const first = bytes + call.offset + offset;
        if (std::any_of(first, first + record, [fill](std::uint8_t value) { return value != fill; })) kept += record;
    }
    return kept;
}

// Writing the image's bytes as records, the last phase of the job.
struct WriteJob {
    const HostLibrary& library;
    const Arguments& arguments;
    const std::string& output_name;
    std::vector<std::uint8_t>& bytes;
    std::uint32_t start;
    const image::StartAddress& start_record;
    PhasedProgress& progress;
    std::string& error;

    // A record of 16 bytes takes 44 or 45 characters with its line end.
    std::uint64_t text_size() const { return bytes.size() / 16 * 45; }

    bool fail(std::string what) {
        error = std::move(what);
        return false;
    }

    // A new file, or one replaced whole: every byte, 0xFF too, unless fill
    // names bytes to leave out.
    bool save(std::optional<std::uint8_t> fill, std::uint64_t& written) {
        image::ImageBuilder builder;
        const bool built =
            fill ? build_without_fill(bytes, start, *fill, builder) : builder.write(start, bytes.data(), bytes.size());
        image::Image image;
        if (!built || !builder.finish(image, start_record)) return fail("out of memory");
        const std::uint64_t size = text_size();
        std::vector<std::uint8_t>().swap(bytes);
        written = image.defined_count();
        OutputFile output(output_name, true, error);
        if (!error.empty()) return false;
        progress.begin(2, output_growth(output.path(), size));
        image::HexSaveOptions options;
        options.end_of_file_record = !arguments.flag("--no-end-record");
        OutputSink sink(output);
        switch (image::save_hex(image, sink, options)) {
            case image::SaveResult::ok: break;
            case image::SaveResult::out_of_memory: return fail("out of memory");
            case image::SaveResult::cannot_open:
            case image::SaveResult::cannot_write: return fail(output_name + ": cannot be written");
        }
        return output.commit(error);
    }

    // Through the library's writer, which carries on from the bases the file
    // leaves in force: in place, or into a new file made beside its name.
    // With fill, the writer's own records of only that byte are left out.
    bool append(bool existing, std::optional<std::uint8_t> fill, std::uint64_t& written) {
        std::optional<OutputFile> output;
        if (!existing) {
            output.emplace(output_name, false, error);
            if (!error.empty()) return false;
        }
        const std::string target = output ? output->path() : output_name;
        progress.begin(2, output_growth(target, file_size(target) + text_size()));
        const auto count = static_cast<std::uint32_t>(bytes.size());
        const image::WriterCalls calls = image::plan_writer_calls(start, count);
        if (calls.empty()) return fail("fewer than 16 bytes that end at 0xFFFFFFFF cannot be appended as records");
        const std::string refused = output_name +
                                    ": cannot be appended to (it cannot be opened or written, "
                                    "or it already ends with an End Of File record)";
        if (fill) {
            for (const image::WriterCall& call : calls) {
                if (library.writehexfilefrombuffer(target.c_str(), bytes.data() + call.offset, call.start, call.end,
                                                   *fill) != 0)
                    return fail(refused);
                written += kept_bytes(call, bytes.data(), *fill);
            }
        } else {
            if (!append_exact_run(library, target, start, bytes.data(), count, error)) return fail(refused);
            written = count;
        }
        if (start_record.kind == image::StartKind::linear &&
            library.writehexfilestartaddress(target.c_str(), start_record.value) != 0)
            return fail(refused);
        if (arguments.flag("--end-record") && !append_end_record(target))
            return fail(output_name + ": the End Of File record cannot be appended");
        return !output || output->commit(error);
    }
};

}  // namespace

int run_write(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    const std::string& image_file = arguments.positionals[0];
    const NumberArgument start = number("START", arguments.positionals[1]);
    const auto fill_text = arguments.option("--fill");
    const NumberArgument fill = number("--fill", fill_text.value_or("0xFF"), 0xFF);
    const auto start_address_text = arguments.option("--start-address");
    const NumberArgument start_address = number("--start-address", start_address_text.value_or("0"));
    const auto start_from = arguments.option("--start-from");
    const auto output_name = arguments.option("-o");
    if (!start.value) return usage_error(command, start.error);
    if (!fill.value) return usage_error(command, fill.error);
    if (!start_address.value) return usage_error(command, start_address.error);
    if (!output_name) return usage_error(command, "missing -o FILE.hex");
    if (start_address_text && start_from) return usage_error(command, "--start-address or --start-from, not both");
    if (arguments.flag("--end-record") && arguments.flag("--no-end-record"))
        return usage_error(command, "--end-record or --no-end-record, not both");
    const bool append = arguments.flag("--append");
    if (append && *output_name == "-") return usage_error(command, "--append needs a file, not standard output");
    if (image_file != "-" && same_file(image_file, *output_name))
        return failure(command, *output_name + ": the same file as the image, which it would destroy");
    if (image_file == "-" && start_from && *start_from == "-")
        return usage_error(command, "standard input can be only one of the files");

    // More than 4 GiB is more than one address space holds. A file says its
    // size before it is read: it is refused without reading it.
    const auto too_large_text = [&](std::uint64_t size) {
        return image_file + ": " + std::to_string(size) +
               " bytes, more than records can carry in one 32-bit address space";
    };
    const auto too_large = [](std::uint64_t size) { return size > 0xFFFFFFFFull; };
    const std::uint64_t image_size = image_file == "-" ? 0 : file_size(image_file);
    if (too_large(image_size)) return failure(command, too_large_text(image_size));

    std::string error;
    std::optional<InputFile> start_input;
    if (start_from) {
        start_input.emplace(*start_from, error);
        if (!error.empty()) return failure(command, error);
    }
    // The job's phases on the progress line: reading the start record's
    // file, reading the image, writing records of about 2.8 characters a byte.
    const double start_text = start_input ? static_cast<double>(file_size(start_input->path())) : 0;
    const std::vector<double> weights{start_text, static_cast<double>(image_size),
                                      2.8 * static_cast<double>(image_size)};
    image::StartAddress start_record;
    std::uint32_t count = 0;
    std::uint64_t written = 0;
    const bool appending = append && file_exists(*output_name);
    // Records made only of this byte are left out, when --fill gives one.
    const std::optional<std::uint8_t> left_out =
        fill_text ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*fill.value)) : std::nullopt;
    const auto fail = [&error](std::string what) {
        error = std::move(what);
        return false;
    };
    const auto run = [&](PhasedProgress& progress) {
        if (start_address_text) start_record = image::StartAddress::linear(*start_address.value);
        if (start_input) {
            progress.begin(0, input_position(start_input->path()));
            image::HexReading reading;
            if (!read_checked_input(context, arguments, *start_input, reading, error)) return false;
            start_record = reading.image.start();
        }
        // The library's writer appends a start address as type 05 only.
        if (append && start_record.kind == image::StartKind::segment)
            return fail(*output_name + ": a type 03 start record (" + start_summary(start_record) +
                        ") cannot be appended; without --append the file is written whole with it");

        progress.begin(1, image_file == "-" ? std::function<double()>() : input_position(image_file));
        std::vector<std::uint8_t> bytes;
        if (!read_binary(image_file, bytes, error)) return false;
        if (bytes.empty()) return fail(image_file + ": empty, nothing to write");
        if (too_large(bytes.size())) return fail(too_large_text(bytes.size()));
        if (bytes.size() - 1 > 0xFFFFFFFFull - *start.value)
            return fail(image_file + ": " + std::to_string(bytes.size()) + " bytes at " + hex32(*start.value) +
                        " pass the end of the 32-bit address space");
        count = static_cast<std::uint32_t>(bytes.size());

        WriteJob writing{library, arguments, *output_name, bytes, *start.value, start_record, progress, error};
        return append ? writing.append(appending, left_out, written) : writing.save(left_out, written);
    };
    // A failure is reported once the progress line is gone.
    {
        PhasedProgress progress("tarvek write", arguments.flag("--quiet"), weights);
        if (run(progress)) progress.finish();
    }
    if (!error.empty()) return failure(command, error);
    const std::uint32_t last = *start.value + (count - 1);

    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %s ", output_name->c_str(), appending ? "appended" : "wrote");
    if (written != count) std::fprintf(report, "%llu of ", static_cast<unsigned long long>(written));
    std::fprintf(report, "%u bytes for %s..%s", static_cast<unsigned>(count), hex32(*start.value).c_str(),
                 hex32(last).c_str());
    if (written != count)
        std::fprintf(report, " (records of fill 0x%02X left out)", static_cast<unsigned>(*fill.value));
    if (start_record.kind != image::StartKind::none)
        std::fprintf(report, ", start address %s", start_summary(start_record).c_str());
    std::fprintf(report, "\n");
    return exit_success;
}

}  // namespace tarvek::cli
