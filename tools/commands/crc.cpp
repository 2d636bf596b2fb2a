// tarvek crc FILE FIRST LAST [--algorithm A] [--fill N] [--insert ADDRESS --endian little|big -o OUT]
//            [--no-end-record] [--json] [--strict] [--quiet]
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "image/crc.h"
#include "image/hex_reading.h"
#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/file_checksums.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/image_output.h"
#include "tools/cli/json.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// The model's checks, and the library's two sums through its own exports
// (a 64 KiB block counts only where the file has data, its gaps as 0xFF).
enum class Source { model, library_bytes, library_words };

struct Algorithm {
    Source source = Source::model;
    image::CrcAlgorithm model = image::CrcAlgorithm::crc32;
    const char* name = "crc32";
    unsigned width = 4;
};

std::optional<Algorithm> algorithm_named(const std::string& name) {
    if (name == "byte-checksum") return Algorithm{Source::library_bytes, {}, "byte-checksum", 4};
    if (name == "word-checksum") return Algorithm{Source::library_words, {}, "word-checksum", 4};
    image::CrcAlgorithm model{};
    if (!image::crc_from_name(name.c_str(), model)) return std::nullopt;
    return Algorithm{Source::model, model, image::crc_name(model), image::crc_width_bytes(model)};
}

std::string algorithm_names() {
    std::string names;
    for (std::size_t index = 0; index < image::crc_algorithm_count; ++index)
        names += std::string(image::crc_name(static_cast<image::CrcAlgorithm>(index))) + ", ";
    return names + "byte-checksum, word-checksum";
}

// How many addresses of first..last the image defines.
std::uint64_t defined_within(const image::Image& image, std::uint32_t first, std::uint32_t last) {
    std::uint64_t count = 0;
    for (std::size_t index = image.first_reaching(first); index < image.segment_count(); ++index) {
        const image::Segment& segment = image.segment(index);
        if (segment.first > last) break;
        count += std::uint64_t{std::min(segment.last, last)} - std::max(segment.first, first) + 1;
    }
    return count;
}

std::string value_text(std::uint32_t value, unsigned width) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", static_cast<int>(width * 2), static_cast<unsigned>(value));
    return text;
}

}  // namespace

int run_crc(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    std::vector<image::AddressRange> ranges;
    std::string error;
    if (!parse_range_pairs({arguments.positionals[1], arguments.positionals[2]}, ranges, error))
        return usage_error(command, error);
    const image::AddressRange range = ranges[0];
    const std::string algorithm_text = arguments.option("--algorithm").value_or("crc32");
    const std::optional<Algorithm> algorithm = algorithm_named(algorithm_text);
    if (!algorithm)
        return usage_error(command, "--algorithm is one of " + algorithm_names() + ", not '" + algorithm_text + "'");
    const auto fill_text = arguments.option("--fill");
    const NumberArgument fill = number("--fill", fill_text.value_or("0xFF"), 0xFF);
    if (!fill.value) return usage_error(command, fill.error);
    if (fill_text && algorithm->source != Source::model)
        return usage_error(command,
                           std::string(algorithm->name) + " is the library's, which counts gaps as 0xFF: no --fill");
    const auto insert_text = arguments.option("--insert");
    const auto endian = arguments.option("--endian");
    const auto output_name = arguments.option("-o");
    const bool json = arguments.flag("--json");
    std::optional<std::uint32_t> insert;
    if (insert_text) {
        const NumberArgument at = number("--insert", *insert_text);
        if (!at.value) return usage_error(command, at.error);
        insert = at.value;
        if (!output_name) return usage_error(command, "--insert needs -o OUT");
        if (algorithm->width > 1 && !endian) return usage_error(command, "--insert needs --endian little or big");
    } else if (output_name || endian) {
        return usage_error(command, std::string(output_name ? "-o" : "--endian") + " goes with --insert");
    }
    if (endian && *endian != "little" && *endian != "big")
        return usage_error(command, "--endian is little or big, not '" + *endian + "'");
    if (json && output_name && *output_name == "-")
        return usage_error(command, "--json and -o - would share standard output");
    if (insert) {
        const std::uint64_t end = std::uint64_t{*insert} + algorithm->width - 1;
        if (end > 0xFFFFFFFFull)
            return usage_error(command, "a value of " + std::to_string(algorithm->width) + " bytes at " +
                                            hex32(*insert) + " passes the end of the 32-bit address space");
        // The value would change the bytes it was computed over: a check
        // that no reader of the image can confirm.
        if (*insert <= range.last && end >= range.first)
            return usage_error(command, "--insert " + hex32(*insert) + ".." + hex32(static_cast<std::uint32_t>(end)) +
                                            " lies in the range it would check");
    }

    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    if (output_name && *output_name != "-" && same_file(input.path(), *output_name))
        return failure(command, *output_name + ": the same file as the input, which it would replace");

    std::uint32_t value = 0;
    std::uint64_t defined = 0;
    std::uint8_t inserted[4]{};
    image::Image patched;
    const auto run = [&](PhasedProgress& progress) {
        progress.begin(0, input_position(input.path()));
        image::HexReading reading;
        if (!read_checked_input(context, arguments, input, reading, error)) return false;
        const image::Image& source = reading.image;
        defined = defined_within(source, range.first, range.last);
        if (defined == 0) {
            error = "no data lies in " + hex32(range.first) + ".." + hex32(range.last);
            return false;
        }
        const bool model = algorithm->source == Source::model;
        progress.begin(1, model ? std::function<double()>() : input_position(input.path()));
        switch (algorithm->source) {
            case Source::model:
                value = image::crc_of_range(source, algorithm->model, range.first, range.last,
                                            static_cast<std::uint8_t>(*fill.value));
                break;
            case Source::library_bytes:
                value = file_checksums(context.library, input.path(), reading, range.first, range.last).byte_sum;
                break;
            case Source::library_words:
                value = file_checksums(context.library, input.path(), reading, range.first, range.last).word_sum;
                break;
        }
        if (!insert) return true;
        for (unsigned index = 0; index < algorithm->width; ++index) {
            const unsigned shift = 8 * (endian && *endian == "big" ? algorithm->width - 1 - index : index);
            inserted[index] = static_cast<std::uint8_t>(value >> shift);
        }
        const image::EditResult result = image::patch(source, *insert, inserted, algorithm->width, patched);
        if (result != image::EditResult::ok) {
            error = edit_failure_text(result);
            return false;
        }
        reading = image::HexReading();
        OutputFile output(*output_name, true, error);
        if (!error.empty()) return false;
        progress.begin(2, output_growth(output.path(), hex_text_size(patched)));
        return save_image(arguments, patched, output, error) && output.commit(error);
    };
    {
        const double text = static_cast<double>(file_size(input.path()));
        const double second_read = algorithm->source == Source::model ? 0 : text;
        PhasedProgress progress("tarvek crc", arguments.flag("--quiet"), {text, second_read, insert ? text : 0});
        if (run(progress)) progress.finish();
    }
    if (!error.empty()) return failure(command, error);

    const std::uint64_t undefined = range.length() - defined;
    const bool model = algorithm->source == Source::model;
    if (json) {
        JsonWriter writer;
        writer.field("algorithm", algorithm->name)
            .field("first_address", range.first)
            .field("last_address", range.last)
            .field("length", range.length())
            .field("undefined", undefined);
        if (model)
            writer.field("fill", *fill.value);
        else
            writer.null_field("fill");
        writer.field("width", algorithm->width).field("value", value);
        if (insert) {
            writer.begin_object("inserted").field("address", *insert).field("endian", endian.value_or("little"));
            writer.begin_array("bytes");
            for (unsigned index = 0; index < algorithm->width; ++index) writer.element(std::uint64_t{inserted[index]});
            writer.end().field("output", *output_name).end();
        } else {
            writer.null_field("inserted");
        }
        std::fputs(writer.text().c_str(), stdout);
        return exit_success;
    }
    std::FILE* report = output_name && *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s of %s..%s (%llu bytes", algorithm->name, hex32(range.first).c_str(),
                 hex32(range.last).c_str(), static_cast<unsigned long long>(range.length()));
    if (undefined > 0 && model)
        std::fprintf(report, ", %llu undefined taken as 0x%02X", static_cast<unsigned long long>(undefined),
                     static_cast<unsigned>(*fill.value));
    else if (undefined > 0)
        std::fprintf(report, ", %llu undefined, counted as the library counts them",
                     static_cast<unsigned long long>(undefined));
    std::fprintf(report, "): %s\n", value_text(value, algorithm->width).c_str());
    if (insert) {
        std::fprintf(report, "%s: inserted", output_name->c_str());
        for (unsigned index = 0; index < algorithm->width; ++index) std::fprintf(report, " %02X", inserted[index]);
        std::fprintf(report, " at %s; %s\n", hex32(*insert).c_str(), image_summary(patched).c_str());
    }
    return exit_success;
}

}  // namespace tarvek::cli
