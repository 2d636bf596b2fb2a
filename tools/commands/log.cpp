// tarvek log [--color NAME] TEXT...
#include <cstdio>
#include <string>

#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_log(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    // Tested before LogStart, so a command line without text does not touch the log.
    if (arguments.positionals.empty()) return usage_error(command, "nothing to write");
    library.LogStart();
    if (const auto colour = arguments.option("--color")) library.LogColor(colour->c_str());
    for (const std::string& text : arguments.positionals) {
        // Called for each text, so each gets a time of its own; the count printed below is
        // therefore the number of arguments.
        library.LogTime();
        library.LogMessage(text.c_str());
    }
    std::printf("log: %s (%zu lines)\n", library.log_path().c_str(), arguments.positionals.size());
    return exit_success;
}

}  // namespace tarvek::cli
