// tarvek read FILE [FIRST LAST] -o IMAGE.bin [--fill N]
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "tools/cli/files.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_read(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    if (arguments.positionals.size() == 2) return usage_error(command, "FIRST without LAST");
    const NumberArgument fill = number("--fill", arguments.option("--fill").value_or("0xFF"), 0xFF);
    const auto output_name = arguments.option("-o");
    if (!fill.value) return usage_error(command, fill.error);
    if (!output_name) return usage_error(command, "missing -o IMAGE.bin");
    const bool range = arguments.positionals.size() == 3;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (range) {
        const NumberArgument first_argument = number("FIRST", arguments.positionals[1]);
        const NumberArgument last_argument = number("LAST", arguments.positionals[2]);
        if (!first_argument.value) return usage_error(command, first_argument.error);
        if (!last_argument.value) return usage_error(command, last_argument.error);
        first = *first_argument.value;
        last = *last_argument.value;
        if (last < first)
            return usage_error(command,
                               "LAST " + arguments.positionals[2] + " is below FIRST " + arguments.positionals[1]);
    }

    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(command, error);
    if (same_file(input.path(), *output_name))
        return failure(command, *output_name + ": the same file as the input, which it would replace");
    const char* file = input.path().c_str();

    // Without a range, the file's own: its lowest to its highest address.
    if (!range) {
        const int result = library.readhexfiletobuffer(file, nullptr, 0, 0xFFFFFFFFu, &first, &last);
        if (result != HEXFILE_OK) return failure(command, input.name() + ": " + library.message(result));
    }
    const std::string window = input.name() + " over " + hex32(first) + ".." + hex32(last) + ": ";
    const std::uint64_t size = std::uint64_t{last} - first + 1;
    std::vector<std::uint8_t> image;
    // A 32-bit program cannot even count the bytes of the whole address space.
    if (size > std::numeric_limits<std::size_t>::max() || size > image.max_size())
        return failure(command, "no memory for an image of " + std::to_string(size) + " bytes");
    try {
        image.assign(static_cast<std::size_t>(size), static_cast<std::uint8_t>(*fill.value));
    } catch (const std::bad_alloc&) {
        return failure(command, "no memory for an image of " + std::to_string(size) + " bytes");
    }
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    int result = 0;
    {
        const Progress progress("tarvek read", arguments.flag("--quiet"), input_position(input.path()));
        result = library.readhexfiletobuffer(file, image.data(), first, last, &lowest, &highest);
    }
    if (result != HEXFILE_OK) return failure(command, window + library.message(result));

    OutputFile output(*output_name, true, error);
    if (!error.empty()) return failure(command, error);
    if (!write_binary(output.path(), image)) return failure(command, *output_name + ": cannot be written");
    if (!output.commit(error)) return failure(command, error);
    // With the image on standard output, the report goes to standard error.
    std::FILE* report = *output_name == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %llu bytes for %s..%s, data at %s..%s\n", output_name->c_str(),
                 static_cast<unsigned long long>(size), hex32(first).c_str(), hex32(last).c_str(),
                 hex32(lowest).c_str(), hex32(highest).c_str());
    return exit_success;
}

}  // namespace tarvek::cli
