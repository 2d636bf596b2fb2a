// tarvek offset FILE DELTA -o OUT [--no-end-record] [--strict] [--quiet]
#include <cstdint>
#include <string>

#include "image/image_edit.h"
#include "tools/cli/edit_arguments.h"
#include "tools/cli/edit_frame.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_offset(const Context& context, const Arguments& arguments) {
    std::int64_t delta = 0;
    std::string error;
    if (!parse_delta(arguments.positionals[1], delta, error)) return usage_error(context.command, error);
    return run_edit_frame(context, arguments, [&](const image::Image& input, image::Image& output, std::string& done,
                                                  std::string& failure_text) {
        const image::EditResult result = image::offset(input, delta, output);
        if (result == image::EditResult::outside_address_space) {
            failure_text = "the data at " + hex32(input.lowest()) + ".." + hex32(input.highest()) + " moved by " +
                           arguments.positionals[1] + " would leave the 32-bit address space";
            return false;
        }
        if (result != image::EditResult::ok) {
            failure_text = edit_failure_text(result);
            return false;
        }
        done = output.empty() ? std::string("no data to move")
                              : "moved to " + hex32(output.lowest()) + ".." + hex32(output.highest()) +
                                    " (start record as it stands)";
        return true;
    });
}

}  // namespace tarvek::cli
