// tarvek checksum FILE FIRST LAST [--json] [--quiet] [--strict]
#include <cstdio>

#include "image/hex_reading.h"
#include "tools/cli/file_checksums.h"
#include "tools/cli/files.h"
#include "tools/cli/image_input.h"
#include "tools/cli/json.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_checksum(const Context& context, const Arguments& arguments) {
    const NumberArgument first = number("FIRST", arguments.positionals[1]);
    const NumberArgument last = number("LAST", arguments.positionals[2]);
    if (!first.value) return usage_error(context.command, first.error);
    if (!last.value) return usage_error(context.command, last.error);
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(context.command, error);
    image::RangeChecksums sums{0, 0};
    {
        // The model's reading of the file tells what the checksums do not
        // (they answer 0 for a file they cannot read or that holds no record,
        // and take damaged lines in silence) and gives the sums too, but for
        // a file with an invalid pair, which each checksum reads again
        // (tools/cli/file_checksums.h).
        PhasedProgress progress("tarvek checksum", arguments.flag("--quiet"), {1, 0});
        progress.begin(0, input_position(input.path()));
        image::HexReading reading;
        if (!read_checked_input(context, arguments, input, reading, error)) return failure(context.command, error);
        if (reading.records() == 0) return failure(context.command, input.name() + ": no Intel HEX record found");
        if (!checksums_from_image(reading)) {
            progress.weigh(1, 2);
            progress.begin(1, [] { return -1.0; });
        }
        sums = file_checksums(context.library, input.path(), reading, *first.value, *last.value);
        progress.finish();
    }
    if (arguments.flag("--json")) {
        JsonWriter json;
        json.field("byte_checksum", sums.byte_sum).field("word_checksum", sums.word_sum);
        std::fputs(json.text().c_str(), stdout);
        return exit_success;
    }
    std::printf("byte checksum: %s\n", hex32(sums.byte_sum).c_str());
    std::printf("word checksum: %s\n", hex32(sums.word_sum).c_str());
    return exit_success;
}

}  // namespace tarvek::cli
