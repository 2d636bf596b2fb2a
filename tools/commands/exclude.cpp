// tarvek exclude FILE FIRST LAST... -o OUT [--no-end-record] [--strict] [--quiet]
#include "tools/commands/commands.h"

namespace tarvek::cli {

// crop's frame, the ranges left out instead of kept.
int run_exclude(const Context& context, const Arguments& arguments) {
    return run_range_edit(context, arguments, false);
}

}  // namespace tarvek::cli
