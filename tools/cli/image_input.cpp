#include "tools/cli/image_input.h"

#include <cstdio>

namespace tarvek::cli {

bool read_input_image(const HostLibrary& library, const InputFile& input, image::HexReading& reading,
                      std::string& error) {
    switch (image::read_hex_file(input.path().c_str(), reading)) {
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

std::string passed_over_summary(const std::string& name, const image::HexReading& reading) {
    if (reading.passed_over.empty()) return {};
    const image::PassedOver& first = reading.passed_over[0];
    const std::uint64_t lines = reading.passed_over_lines;
    return name + ": " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
           " passed over or taken in part, the first line " + std::to_string(first.line) + ": " +
           image::kind_reason(first.kind);
}

bool read_checked_input(const Context& context, const Arguments& arguments, const InputFile& input,
                        image::HexReading& reading, std::string& error) {
    if (!read_input_image(context.library, input, reading, error)) return false;
    // Not a HEX file with faults but none at all (a binary image, say): no
    // command takes it for an empty image.
    if (reading.records() == 0 && !reading.passed_over.empty()) {
        error = input.name() + ": no Intel HEX record found";
        return false;
    }
    const std::string summary = passed_over_summary(input.name(), reading);
    if (summary.empty()) return true;
    if (arguments.flag("--strict")) {
        error = summary + " (--strict)";
        return false;
    }
    std::fprintf(stderr, "tarvek %s: warning: %s (tarvek verify lists them)\n", context.command.name,
                 summary.c_str());
    return true;
}

}  // namespace tarvek::cli
