// tarvek convert IN -o OUT [--to ihex|srec|bin] [--at ADDRESS] [--fill N] [--header TEXT] [--srec-type N]
//                [--no-end-record] [--strict] [--quiet]
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/hex_saving.h"
#include "image/image_builder.h"
#include "image/srec_saving.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/image_output.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/cli/start_report.h"
#include "tools/cli/window_output.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

enum class OutputFormat { ihex, srec, bin };

const char* format_text(OutputFormat format) {
    switch (format) {
        case OutputFormat::ihex: return "Intel HEX";
        case OutputFormat::srec: return "S-records";
        case OutputFormat::bin: return "binary";
    }
    return "";
}

std::optional<OutputFormat> format_named(const std::string& name) {
    if (name == "ihex") return OutputFormat::ihex;
    if (name == "srec") return OutputFormat::srec;
    if (name == "bin") return OutputFormat::bin;
    return std::nullopt;
}

std::optional<OutputFormat> format_of_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    for (char& character : extension) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    for (const char* hex : {"hex", "ihx"})
        if (extension == hex) return OutputFormat::ihex;
    for (const char* srec : {"s19", "s28", "s37", "srec", "mot"})
        if (extension == srec) return OutputFormat::srec;
    if (extension == "bin") return OutputFormat::bin;
    return std::nullopt;
}

// What the command line asks for, checked before any file is touched.
struct ConvertRequest {
    std::string input_name;
    std::string output_name;
    OutputFormat format = OutputFormat::ihex;
    std::optional<std::uint32_t> at;  // a binary input's address
    std::uint8_t fill = 0xFF;
    std::optional<std::string> header;
    int srec_type = 0;  // 0: the smallest that holds the image
    bool end_of_file_record = true;
};

// A text of a character each byte, its unprintable ones as \xNN.
std::string printable(const std::string& bytes) {
    std::string text;
    for (const char character : bytes) {
        const auto code = static_cast<unsigned char>(character);
        if (code >= 0x20 && code < 0x7F && code != '"' && code != '\\') {
            text += character;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
            text += escaped;
        }
    }
    return text;
}

// A binary input placed at the address given: every byte defined.
bool read_binary_image(const InputFile& input, std::uint32_t at, InputImage& result, std::string& error) {
    // More than one address space holds is refused before it is read.
    const std::uint64_t size = file_size(input.path());
    if (size > 0xFFFFFFFFull - at + 1) {
        error = input.name() + ": " + std::to_string(size) + " bytes at " + hex32(at) +
                " pass the end of the 32-bit address space";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_binary(input.path(), bytes, error)) {
        error = input.name() + ": cannot be read";
        return false;
    }
    if (bytes.empty()) {
        error = input.name() + ": empty, nothing to convert";
        return false;
    }
    if (bytes.size() - 1 > 0xFFFFFFFFull - at) {
        error = input.name() + ": " + std::to_string(bytes.size()) + " bytes at " + hex32(at) +
                " pass the end of the 32-bit address space";
        return false;
    }
    image::ImageBuilder builder;
    if (!builder.write(at, bytes.data(), bytes.size()) || !builder.finish(result.image)) {
        error = "out of memory";
        return false;
    }
    result.format = image::FileFormat::unknown;
    return true;
}

// What a record type's addresses hold, for the refusal of --srec-type.
const char* srec_type_limit(int type) {
    return type == 1 ? "16-bit addresses (up to 0x0000FFFF)" : type == 2 ? "24-bit addresses (up to 0x00FFFFFF)"
                                                                         : "32-bit addresses";
}

// The image in the output, put in place; false, with error, when that failed.
bool save_output(const ConvertRequest& request, const InputImage& input, int& srec_type, PhasedProgress& progress,
                 std::string& error) {
    const image::Image& image = input.image;
    OutputFile output(request.output_name, true, error);
    if (!error.empty()) return false;
    const std::string cannot_write = request.output_name + ": cannot be written";
    // A record of 16 bytes takes 44 or 45 characters with its line end in
    // Intel HEX, 46 to 47 as S3 records.
    const std::uint64_t text_size = image.defined_count() / 16 * 46;
    switch (request.format) {
        case OutputFormat::ihex: {
            progress.begin(1, output_growth(output.path(), text_size));
            image::HexSaveOptions options;
            options.end_of_file_record = request.end_of_file_record;
            OutputSink sink(output);
            switch (image::save_hex(image, sink, options)) {
                case image::SaveResult::ok: break;
                case image::SaveResult::out_of_memory: error = "out of memory"; return false;
                case image::SaveResult::cannot_open:
                case image::SaveResult::cannot_write: error = cannot_write; return false;
            }
            break;
        }
        case OutputFormat::srec: {
            progress.begin(1, output_growth(output.path(), text_size));
            image::SrecSaveOptions options;
            const std::string& header = request.header ? *request.header : input.header;
            options.header = reinterpret_cast<const std::uint8_t*>(header.data());
            options.header_length = header.size();
            options.data_type = srec_type = request.srec_type != 0 ? request.srec_type : image::smallest_srec_type(image);
            OutputSink sink(output);
            switch (image::save_srec(image, sink, options)) {
                case image::SrecSaveResult::ok: break;
                case image::SrecSaveResult::out_of_memory: error = "out of memory"; return false;
                case image::SrecSaveResult::address_too_large:
                    error = "S" + std::to_string(srec_type) + " records hold " + srec_type_limit(srec_type) +
                            ": the data reaches " + hex32(image.empty() ? 0 : image.highest()) +
                            ", the start address is " + start_summary(image.start()) +
                            " (without --srec-type the smallest type that holds both is taken)";
                    return false;
                case image::SrecSaveResult::header_too_long:
                case image::SrecSaveResult::bad_type:  // refused on the command line already
                    error = "the header or record type cannot be written";
                    return false;
                case image::SrecSaveResult::cannot_open:
                case image::SrecSaveResult::cannot_write: error = cannot_write; return false;
            }
            break;
        }
        case OutputFormat::bin: {
            // Shared with the progress line's thread, which may ask after the
            // writing ended.
            const auto written = std::make_shared<std::atomic<std::uint64_t>>(0);
            const std::uint64_t size = std::uint64_t{image.highest()} - image.lowest() + 1;
            progress.begin(1, [written, size] {
                return static_cast<double>(written->load(std::memory_order_relaxed)) / static_cast<double>(size);
            });
            if (!write_window(image, image.lowest(), image.highest(), request.fill, output.path(), *written)) {
                error = cannot_write;
                return false;
            }
            break;
        }
    }
    return output.commit(error);
}

// "OUT: S-records (S2) from Intel HEX, 1234 bytes in 3 segments, ..."
void report(const ConvertRequest& request, const InputImage& input, int srec_type) {
    const image::Image& image = input.image;
    std::FILE* out = request.output_name == "-" ? stderr : stdout;
    const char* from = input.format == image::FileFormat::srec ? "S-records"
                       : request.at                            ? "binary"
                                                               : "Intel HEX";
    std::fprintf(out, "%s: %s", request.output_name.c_str(), format_text(request.format));
    if (request.format == OutputFormat::srec) std::fprintf(out, " (S%d)", srec_type);
    const std::size_t segments = image.segment_count();
    std::fprintf(out, " from %s, %llu bytes in %lu segment%s", from,
                 static_cast<unsigned long long>(image.defined_count()), static_cast<unsigned long>(segments),
                 segments == 1 ? "" : "s");
    if (request.format == OutputFormat::bin && !image.empty()) {
        const std::uint64_t size = std::uint64_t{image.highest()} - image.lowest() + 1;
        std::fprintf(out, ", %s..%s (%llu bytes", hex32(image.lowest()).c_str(), hex32(image.highest()).c_str(),
                     static_cast<unsigned long long>(size));
        if (size != image.defined_count()) std::fprintf(out, ", gaps filled with 0x%02X", request.fill);
        std::fprintf(out, ")");
    }
    const image::StartAddress& start = image.start();
    if (start.kind != image::StartKind::none) {
        if (request.format == OutputFormat::bin)
            std::fprintf(out, ", start address %s not kept (a binary image has none)", start_summary(start).c_str());
        else if (request.format == OutputFormat::srec && start.kind == image::StartKind::segment)
            std::fprintf(out, ", start address %s written as its entry point %s", start_summary(start).c_str(),
                         hex32(start.entry_point()).c_str());
        else
            std::fprintf(out, ", start address %s", start_summary(start).c_str());
    }
    if (request.format == OutputFormat::srec) {
        const std::string& header = request.header ? *request.header : input.header;
        if (!header.empty()) std::fprintf(out, ", header \"%s\"", printable(header).c_str());
    } else if (input.has_header && !input.header.empty()) {
        std::fprintf(out, ", header \"%s\" not kept (%s has none)", printable(input.header).c_str(),
                     request.format == OutputFormat::bin ? "a binary image" : "Intel HEX");
    }
    std::fprintf(out, "\n");
}

}  // namespace

int run_convert(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    ConvertRequest request;
    request.input_name = arguments.positionals[0];
    const auto output_name = arguments.option("-o");
    if (!output_name) return usage_error(command, "missing -o OUT");
    request.output_name = *output_name;
    if (const auto to = arguments.option("--to")) {
        const auto format = format_named(*to);
        if (!format) return usage_error(command, "--to is ihex, srec or bin, not '" + *to + "'");
        request.format = *format;
    } else if (const auto format = format_of_extension(request.output_name)) {
        request.format = *format;
    } else {
        return usage_error(command, "the output format is not known from '" + request.output_name +
                                        "' (.hex .ihx, .s19 .s28 .s37 .srec .mot, .bin): --to names it");
    }
    const auto format_only = [&](const char* option, OutputFormat format) {
        return arguments.option(option) || arguments.flag(option) ? request.format != format : false;
    };
    if (format_only("--fill", OutputFormat::bin)) return usage_error(command, "--fill is for a binary output");
    if (format_only("--header", OutputFormat::srec)) return usage_error(command, "--header is for S-record output");
    if (format_only("--srec-type", OutputFormat::srec))
        return usage_error(command, "--srec-type is for S-record output");
    if (format_only("--no-end-record", OutputFormat::ihex))
        return usage_error(command, "--no-end-record is for Intel HEX output");
    request.end_of_file_record = !arguments.flag("--no-end-record");
    if (const auto at = arguments.option("--at")) {
        const NumberArgument value = number("--at", *at);
        if (!value.value) return usage_error(command, value.error);
        request.at = *value.value;
    }
    if (const auto fill = arguments.option("--fill")) {
        const NumberArgument value = number("--fill", *fill, 0xFF);
        if (!value.value) return usage_error(command, value.error);
        request.fill = static_cast<std::uint8_t>(*value.value);
    }
    if (const auto type = arguments.option("--srec-type")) {
        if (*type != "1" && *type != "2" && *type != "3")
            return usage_error(command, "--srec-type is 1, 2 or 3 (S1, S2 or S3 records), not '" + *type + "'");
        request.srec_type = (*type)[0] - '0';
    }
    if (const auto header = arguments.option("--header")) {
        if (header->size() > image::longest_srec_header)
            return usage_error(command, "--header takes up to " + std::to_string(image::longest_srec_header) +
                                            " bytes, not " + std::to_string(header->size()));
        request.header = *header;
    }

    std::string error;
    const InputFile input_file(request.input_name, error);
    if (!error.empty()) return failure(command, error);
    if (request.output_name != "-" && same_file(input_file.path(), request.output_name))
        return failure(command, request.output_name + ": the same file as the input, which it would replace");

    InputImage input;
    int srec_type = 0;
    // A failure is reported once the progress line is gone.
    {
        // The phases: reading the input, writing about as much again.
        const auto size = static_cast<double>(file_size(input_file.path()));
        PhasedProgress progress("tarvek convert", arguments.flag("--quiet"), {size, size});
        progress.begin(0, input_position(input_file.path()));
        const bool read = request.at ? read_binary_image(input_file, *request.at, input, error)
                                     : read_checked_image(context, arguments, input_file, input, error);
        // A start record alone is a file of its own in the text formats.
        if (read && input.image.empty() && request.format == OutputFormat::bin)
            error = input_file.name() + ": no data for a binary image";
        else if (read && input.image.empty() && input.image.start().kind == image::StartKind::none)
            error = input_file.name() + ": no data and no start address, nothing to convert";
        if (read && error.empty() && save_output(request, input, srec_type, progress, error)) progress.finish();
    }
    if (!error.empty()) {
        if (!request.at && input.format == image::FileFormat::intel_hex &&
            image::format_of_file(input_file.path().c_str()) == image::FileFormat::unknown &&
            error == input_file.name() + ": no Intel HEX record found")
            error += " nor an S-record (a binary image needs --at ADDRESS)";
        return failure(command, error);
    }
    report(request, input, srec_type);
    return exit_success;
}

}  // namespace tarvek::cli
