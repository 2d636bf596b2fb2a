// tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict]
#include <atomic>
#include <cstdio>
#include <memory>

#include "image/hex_reading.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/cli/window_output.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// The job's phases on the progress line, each weighed by the bytes it goes
// through: a character of the HEX file read, a byte of the image written
// and, for -o -, a byte copied to standard output.
enum Phase : std::size_t { reading_phase, writing_phase, copying_phase };

// What a byte of the image costs to fill and write against a character of
// the HEX file read into the model: tarvek read of bench's 46 MB file took
// 29 ms over a window of one byte, 11 ms more over its 16 MiB, 0.42 s more
// over 1 GiB.
constexpr double image_byte_weight = 0.7;

double image_weight(std::uint64_t size) { return static_cast<double>(size) * image_byte_weight; }

struct Window {
    bool given = false;  // FIRST and LAST on the command line
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    std::uint64_t size() const { return std::uint64_t{last} - first + 1; }
};

// The file in the model and where its data lies in the window (the file's
// own range when none was given); false, with error, when none lies there.
bool read_window_data(const Context& context, const Arguments& arguments, const InputFile& input, Window& window,
                      image::HexReading& reading, WindowData& data, std::string& error) {
    if (!read_checked_input(context, arguments, input, reading, error)) return false;
    const std::string no_data = context.library.message(HEXFILE_NO_DATA);
    if (reading.records() == 0) {
        error = input.name() + ": no Intel HEX record found";
        return false;
    }
    if (!window.given) {
        if (reading.image.empty()) {
            error = input.name() + ": " + no_data;
            return false;
        }
        window.first = reading.image.lowest();
        window.last = reading.image.highest();
    }
    // As the image holds them: where a window begins inside a record after
    // an invalid pair, the library's window read takes that record's pairs
    // past the bad one, which a read from below (and so the image) does not
    // (image/hex_reading.h).
    data = data_in_window(reading.image, window.first, window.last);
    if (data.any) return true;
    error = input.name() + " over " + hex32(window.first) + ".." + hex32(window.last) + ": " + no_data;
    return false;
}

// The window's bytes in the output, put in place; false, with error, when
// that failed.
bool write_output(const image::Image& image, const Window& window, std::uint8_t fill, const std::string& name,
                  PhasedProgress& progress, std::string& error) {
    OutputFile output(name, true, error);
    if (!error.empty()) return false;
    // Shared with the progress line's thread, which may ask after the
    // writing ended.
    const auto written = std::make_shared<std::atomic<std::uint64_t>>(0);
    const std::uint64_t size = window.size();
    progress.begin(writing_phase, [written, size] {
        return static_cast<double>(written->load(std::memory_order_relaxed)) / static_cast<double>(size);
    });
    if (!write_window(image, window.first, window.last, fill, output.path(), *written)) {
        error = name + ": cannot be written";
        return false;
    }
    // The copy to standard output tells nothing of its progress.
    if (name == "-") progress.begin(copying_phase, nullptr);
    return output.commit(error);
}

}  // namespace

int run_read(const Context& context, const Arguments& arguments) {
    const Command& command = context.command;
    if (arguments.positionals.size() == 2) return usage_error(command, "FIRST without LAST");
    const NumberArgument fill = number("--fill", arguments.option("--fill").value_or("0xFF"), 0xFF);
    const auto output_name = arguments.option("-o");
    if (!fill.value) return usage_error(command, fill.error);
    if (!output_name) return usage_error(command, "missing -o IMAGE.bin");
    Window window;
    window.given = arguments.positionals.size() == 3;
    if (window.given) {
        const NumberArgument first = number("FIRST", arguments.positionals[1]);
        const NumberArgument last = number("LAST", arguments.positionals[2]);
        if (!first.value) return usage_error(command, first.error);
        if (!last.value) return usage_error(command, last.error);
        window.first = *first.value;
        window.last = *last.value;
        if (window.last < window.first)
            return usage_error(command,
                               "LAST " + arguments.positionals[2] + " is below FIRST " + arguments.positionals[1]);
    }

    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    if (same_file(input.path(), *output_name))
        return failure(command, *output_name + ": the same file as the input, which it would replace");
    const bool to_standard_output = *output_name == "-";

    // A failure is reported once the progress line is gone.
    WindowData data;
    {
        const double image_weight_given = window.given ? image_weight(window.size()) : 0;
        PhasedProgress progress("tarvek read", arguments.flag("--quiet"),
                                {static_cast<double>(file_size(input.path())), image_weight_given,
                                 to_standard_output ? image_weight_given : 0});
        progress.begin(reading_phase, input_position(input.path()));
        image::HexReading reading;
        if (read_window_data(context, arguments, input, window, reading, data, error)) {
            if (!window.given) {
                progress.weigh(writing_phase, image_weight(window.size()));
                if (to_standard_output) progress.weigh(copying_phase, image_weight(window.size()));
            }
            if (write_output(reading.image, window, static_cast<std::uint8_t>(*fill.value), *output_name, progress,
                             error))
                progress.finish();
        }
    }
    if (!error.empty()) return failure(command, error);
    // With the image on standard output, the report goes to standard error.
    std::FILE* report = to_standard_output ? stderr : stdout;
    std::fprintf(report, "%s: %llu bytes for %s..%s, data at %s..%s\n", output_name->c_str(),
                 static_cast<unsigned long long>(window.size()), hex32(window.first).c_str(),
                 hex32(window.last).c_str(), hex32(data.lowest).c_str(), hex32(data.highest).c_str());
    return exit_success;
}

}  // namespace tarvek::cli
