// tarvek version (also tarvek --version, -V)
#include <cstdio>

#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_version(const Context& context, const Arguments&) {
    const HostLibrary& library = context.library;
    std::printf("tarvek %s\n", TARVEK_VERSION_STRING);
    std::printf("library: %s\n", library.path().c_str());
    std::printf("version: %s\n", library.version().c_str());
    // A process loads only a library of its own width: which one this is.
    std::printf("process: %u-bit\n", static_cast<unsigned>(sizeof(void*) * 8));
    return exit_success;
}

}  // namespace tarvek::cli
