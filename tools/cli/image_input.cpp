#include "tools/cli/image_input.h"

#include <cstdio>
#include <utility>

#include "image/srec_reading.h"

namespace tarvek::cli {

namespace {

// A read's result as a command reports it; true when the file was read.
bool read_done(image::ReadResult result, const HostLibrary& library, const InputFile& input, std::string& error) {
    switch (result) {
        case image::ReadResult::ok:
            return true;
        // A file the library could not read either: it says so as it would.
        case image::ReadResult::cannot_open:
        case image::ReadResult::cannot_read:
            error = input.name() + ": " + library.message(HEXFILE_OPEN_FAILED);
            return false;
        case image::ReadResult::out_of_memory:
            break;
    }
    error = input.name() + ": out of memory";
    return false;
}

// "NAME: 3 lines passed over or taken in part, the first line 12: the
// checksum is wrong or missing" for a reading of either format; empty
// when it took every line as it stands.
template <typename Reading>
std::string summary_of(const std::string& name, const Reading& reading) {
    if (reading.passed_over.empty()) return {};
    const auto& first = reading.passed_over[0];
    const std::uint64_t lines = reading.passed_over_lines;
    return name + ": " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
           " passed over or taken in part, the first line " + std::to_string(first.line) + ": " +
           image::kind_reason(first.kind);
}

// The warning or the --strict error of a reading that passed lines over,
// in one form for every format (verify lists the lines of either); true
// when reading goes on.
bool check_passed_over(const Context& context, const Arguments& arguments, const std::string& summary,
                       std::string& error) {
    if (summary.empty()) return true;
    if (arguments.flag("--strict")) {
        error = summary + " (--strict)";
        return false;
    }
    std::fprintf(stderr, "tarvek %s: warning: %s (tarvek verify lists them)\n", context.command.name, summary.c_str());
    return true;
}

}  // namespace

bool check_reading(const Context& context, const Arguments& arguments, const InputFile& input,
                   image::ReadResult result, const image::HexReading& reading, std::string& error) {
    if (!read_done(result, context.library, input, error)) return false;
    // Not a HEX file with faults but none at all (a binary image, say): no
    // command takes it for an empty image.
    if (reading.records() == 0 && !reading.passed_over.empty()) {
        error = input.name() + ": no Intel HEX record found";
        return false;
    }
    return check_passed_over(context, arguments, summary_of(input.name(), reading), error);
}

bool read_checked_input(const Context& context, const Arguments& arguments, const InputFile& input,
                        image::HexReading& reading, std::string& error) {
    return check_reading(context, arguments, input, image::read_hex_file(input.path().c_str(), reading), reading,
                         error);
}

namespace {

bool read_checked_srec(const Context& context, const Arguments& arguments, const InputFile& input,
                       InputImage& result, std::string& error) {
    image::SrecReading reading;
    if (!read_done(image::read_srec_file(input.path().c_str(), reading), context.library, input, error)) return false;
    if (reading.records() == 0 && !reading.passed_over.empty()) {
        error = input.name() + ": no S-record found";
        return false;
    }
    if (!check_passed_over(context, arguments, summary_of(input.name(), reading), error)) return false;
    result.image = std::move(reading.image);
    result.format = image::FileFormat::srec;
    result.has_header = reading.has_header;
    result.header.assign(reading.header.begin(), reading.header.end());
    return true;
}

}  // namespace

bool read_checked_image(const Context& context, const Arguments& arguments, const InputFile& input,
                        InputImage& result, std::string& error) {
    result = InputImage{};
    if (image::format_of_file(input.path().c_str()) == image::FileFormat::srec)
        return read_checked_srec(context, arguments, input, result, error);
    image::HexReading reading;
    if (!read_checked_input(context, arguments, input, reading, error)) return false;
    result.image = std::move(reading.image);
    return true;
}

}  // namespace tarvek::cli
