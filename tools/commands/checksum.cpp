// tarvek checksum FILE FIRST LAST [--json]
#include <cstdio>

#include "tools/cli/files.h"
#include "tools/cli/json.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

// Both ends of the range are parsed before the input is opened, so a malformed number ends as a
// usage error even when the file cannot be opened either.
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
    // The checksums answer 0 for a file they cannot read; the start-address
    // reader tells that case apart.
    std::uint32_t ignored = 0;
    const int readable = library.readhexfilestartaddress(file, &ignored);
    // Other results let the command go on: a file without a start address can still be summed, and
    // the address itself is not used.
    if (readable == HEXFILE_OPEN_FAILED || readable == HEXFILE_INTERNAL_ERROR)
        return failure(context.command, input.name() + ": " + library.message(readable));
    std::uint32_t byte_sum = 0;
    std::uint32_t word_sum = 0;
    {
        // The inner scope ends the progress object's life once both sums are done and before a
        // result is printed.
        const Progress progress("tarvek checksum", arguments.flag("--quiet"), input_position(input.path()));
        byte_sum = library.readhexfilechecksum(file, *first.value, *last.value);
        word_sum = library.readhexfilechecksum32(file, *first.value, *last.value);
    }
    if (arguments.flag("--json")) {
        // The JSON carries the sums as plain numbers, where the text form below shows them as
        // eight hex digits.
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
