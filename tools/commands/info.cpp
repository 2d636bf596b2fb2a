// tarvek info FILE
#include <cstdio>

#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_info(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    std::string error;
    const InputFile input(arguments.positionals[0], error);
    if (!error.empty()) return failure(context.command, error);
    const char* file = input.path().c_str();
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    const int result = library.readhexfiletobuffer(file, nullptr, 0, 0xFFFFFFFFu, &lowest, &highest);
    if (result != HEXFILE_OK) return failure(context.command, input.name() + ": " + library.message(result));
    std::uint32_t start = 0;
    const int start_result = library.readhexfilestartaddress(file, &start);
    if (start_result != HEXFILE_OK && start_result != HEXFILE_NO_DATA)
        return failure(context.command, input.name() + ": " + library.message(start_result));
    std::printf("file:            %s\n", input.name().c_str());
    std::printf("lowest address:  %s\n", hex32(lowest).c_str());
    std::printf("highest address: %s\n", hex32(highest).c_str());
    std::printf("start address:   %s\n", start_result == HEXFILE_OK ? hex32(start).c_str() : "none");
    std::printf("byte checksum:   %s\n", hex32(library.readhexfilechecksum(file, lowest, highest)).c_str());
    std::printf("word checksum:   %s\n", hex32(library.readhexfilechecksum32(file, lowest, highest)).c_str());
    return exit_success;
}

}  // namespace tarvek::cli
