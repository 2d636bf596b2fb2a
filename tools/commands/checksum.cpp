// tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict]
#include <cstdio>

#include "image/hex_reading.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/json.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

namespace {

// What the checksums do not tell, from the model's reading of the file: they
// answer 0 for a file they cannot read or that holds no record, and take
// damaged lines in silence. The sums stay the library's own.
bool check_input(const Context& context, const Arguments& arguments, const InputFile& input, std::string& error) {
    image::HexReading reading;
    if (!read_checked_input(context, arguments, input, reading, error)) return false;
    if (reading.records() != 0) return true;
    error = input.name() + ": no Intel HEX record found";
    return false;
}

}  // namespace

int run_checksum(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const NumberArgument first = number("FIRST", arguments.positionals[1]);
    const NumberArgument last = number("LAST", arguments.positionals[2]);
    if (!first.value) return usage_error(context.command, first.error);
    if (!last.value) return usage_error(context.command, last.error);
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(context.command, error);
    const char* file = input.path().c_str();
    std::uint32_t byte_sum = 0;
    std::uint32_t word_sum = 0;
    {
        // Three reads of the file, each its whole length: the model's, then
        // each checksum's.
        PhasedProgress progress("tarvek checksum", arguments.flag("--quiet"), {1, 1, 1});
        progress.begin(0, input_position(input.path()));
        if (check_input(context, arguments, input, error)) {
            progress.begin(1, input_position(input.path()));
            byte_sum = library.readhexfilechecksum(file, *first.value, *last.value);
            progress.begin(2, input_position(input.path()));
            word_sum = library.readhexfilechecksum32(file, *first.value, *last.value);
            progress.finish();
        }
    }
    if (!error.empty()) return failure(context.command, error);
    if (arguments.flag("--json")) {
        JsonWriter json;
        json.field("byte_checksum", byte_sum).field("word_checksum", word_sum);
        std::fputs(json.text().c_str(), stdout);
        return exit_success;
    }
    std::printf("byte checksum: %s\n", hex32(byte_sum).c_str());
    std::printf("word checksum: %s\n", hex32(word_sum).c_str());
    return exit_success;
}

}  // namespace tarvek::cli
